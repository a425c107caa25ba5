#include "app/event_handlers.h"
#include "download/track_in_folder.h"
#include "download/track_marks.h"
#include "playback/song_resolution.h"

namespace djfetch {

namespace {

// Setting the player's URL replaces whatever it played and starts the new file at once.
void Play(AppContext& context, const Text& mediaUrl, bool showUrl) {
    context.state.mediaUrl = mediaUrl;
    context.controls.SetPlayerUrl(context.state.mediaUrl);
    if (showUrl) {
        context.controls.SetEditText(EditBox::MediaUrl, context.state.mediaUrl);
    }
}

// A preview asked for while this one's play page was on its way owns the player: this one
// then plays nothing. A download asked for meanwhile owns the URL box: this one still plays,
// but the box keeps the download's URL, as the user clicked last.
void Preview(AppContext& context, const Text& playPageUrl) {
    const uint64_t generation = ++context.state.previewGeneration;
    const uint64_t urlBoxTurn = ++context.state.urlBoxGeneration;
    const std::optional<Text> mediaUrl = ResolveMediaUrlWhileWaiting(
        context.controls, context.config, playPageUrl, &context.state.previewFetch);
    if (!mediaUrl) {
        return;
    }
    // Now that its media file's name is known, the track's row can be marked by it.
    if (context.state.folderFiles.Has(RememberMediaFile(context.state, playPageUrl, *mediaUrl))) {
        MarkTrackRows(context);
    }
    if (context.state.previewGeneration != generation) {
        return;
    }
    Play(context, *mediaUrl, context.state.urlBoxGeneration == urlBoxTurn);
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
