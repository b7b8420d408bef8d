#include "adv/text_lookup.h"

const char* TextByKey(const char*, int) { return nullptr; }
