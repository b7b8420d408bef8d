/*
 * Declares Low and includes nothing, so high/high.h can build on it.
 */
#pragma once
int Low();
