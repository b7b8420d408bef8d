/*
 * Both support-call services accept their arguments and do nothing.
 */
#include "chara/support_services.h"

void PlayCharaStatusEffect(CCharacter*, int) {}
void PlaySupportCharaVoice(int, int) {}
