/*
 * Gives a newly built item base the kind -1, distinct from kind 0.
 */
#include "stage/seams_input.h"

CItemBase::CItemBase() : itemKind(-1) {}
