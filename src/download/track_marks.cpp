/*
 * Sets each track row's downloaded mark from the folder listing held in the state, and rereads
 * that listing whenever the download folder changes.
 */
#include "download/track_marks.h"

#include "catalogue/track_list.h"
#include "download/track_in_folder.h"
#include "text/charset.h"

namespace djfetch {

void MarkTrackRows(AppContext& context) {
    Controls& controls = context.controls;
    const TrackFinder finder(context.state);
    const int rows = controls.RowCount();
    for (int row = 0; row < rows; ++row) {
        controls.MarkRowDownloaded(row, finder.InListing(controls.CellText(row, kNameColumn),
                                                         controls.CellText(row, kPlayPageColumn)));
    }
}

void OnDownloadFolderChanged(AppContext& context) {
    // The listing must be reread before marking, because InListing consults state.folderFiles, not
    // the disk.
    context.state.folderFiles.Read(Gb18030ToUtf8(DownloadFolder(context.config)));
    MarkTrackRows(context);
}

}  // namespace djfetch
