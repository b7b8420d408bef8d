set(GAME_LAYER_MODULES low high)
set(GAME_LAYER_DEPS_low )
set(GAME_LAYER_DEPS_high low)
