#include "app/event_handlers.h"
#include "playback/song_resolution.h"

namespace djfetch {

namespace {

// Setting the player's URL replaces whatever it played and starts the new file at once.
void Play(AppContext& context, const Text& mediaUrl) {
    context.state.mediaUrl = mediaUrl;
    context.controls.SetPlayerUrl(context.state.mediaUrl);
    context.controls.SetEditText(EditBox::MediaUrl, context.state.mediaUrl);
}

}  // namespace

void OnTrackLeftClicked(AppContext& context) {
    Play(context, ResolveMediaUrl(context.config, CurrentRowPlayPageUrl(context.controls)));
}

void OnPlayClicked(AppContext& context) {
    const Text songId = context.controls.EditText(EditBox::SongId);
    Play(context, ResolveMediaUrl(context.config, PlayPageUrlForSong(context.config, songId)));
}

}  // namespace djfetch
