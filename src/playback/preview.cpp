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

// A preview asked for while this one's play page was on its way owns the player: this one
// then plays nothing.
void Preview(AppContext& context, const Text& playPageUrl) {
    const uint64_t generation = ++context.state.previewGeneration;
    const std::optional<Text> mediaUrl = ResolveMediaUrlWhileWaiting(
        context.controls, context.config, playPageUrl, &context.state.previewFetch);
    if (!mediaUrl || context.state.previewGeneration != generation) {
        return;
    }
    Play(context, *mediaUrl);
}

}  // namespace

void OnTrackLeftClicked(AppContext& context) {
    Preview(context, CurrentRowPlayPageUrl(context.controls));
}

void OnPlayClicked(AppContext& context) {
    const Text songId = context.controls.EditText(EditBox::SongId);
    Preview(context, PlayPageUrlForSong(context.config, songId));
}

}  // namespace djfetch
