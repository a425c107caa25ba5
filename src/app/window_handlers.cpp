/*
 * Handlers for window creation, which deciphers the stored title and caption, and for a press in
 * the song-ID box, which empties that box.
 */
#include "app/event_handlers.h"
#include "app/window_texts.h"
#include "text/decipher.h"

namespace djfetch {

void OnWindowCreated(AppContext& context) {
    // The window keeps handling input while the texts are decoded.
    auto processEvents = [&context] { context.controls.ProcessPendingEvents(); };
    context.controls.SetTitle(
        DecipherText(kWindowTitleText.enciphered, kWindowTitleText.key, processEvents));
    context.controls.SetLabelCaption(
        Label::Caption, DecipherText(kCaptionText.enciphered, kCaptionText.key, processEvents));
}

void OnSongIdBoxPressed(AppContext& context, int, int) {
    // The press position is ignored: any press empties the box.
    context.controls.SetEditText(EditBox::SongId, Text());
}

}  // namespace djfetch
