#include "chara/party/party_voices.h"

// The party's comment lines are not built yet: an answered call is silent.
void PartySupportCallVoice(int, int) {}
