/*
 * Declares the single function B and includes nothing itself.
 */
#pragma once
int B();
