#include "app/window_texts.h"

namespace djfetch {

// Made with EncipherText; tests/app/window_handlers_test.cpp holds the plain texts.
const EncipheredText kWindowTitleText{"E3ED694F605D6D736B5A6865737F87C3CDC1C2D3C4CFB94CB0F55",
                                      "517"};
const EncipheredText kCaptionText{"6878146B731A11476865737F731A184B298BB9930", "283"};

}  // namespace djfetch
