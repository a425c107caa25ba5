#pragma once
// The process-wide state: created before the window, released once after the message loop.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/folder_listing.h"
#include "engine/download_engine.h"
#include "engine/download_params.h"
#include "http/page_fetch.h"
#include "text/text.h"

namespace djfetch {

// One download the user asked for in this run: what the downloads window lists.
struct DownloadRecord {
    Text name;             // the track's name, or the song ID for the Download button
    JobId jobId = kNoJob;  // the engine's job that serves it
    Text category;         // the category item the track was listed under; empty for a song ID
    bool named = false;    // named after the track (or left so, its name being empty)
    Text namedPath;        // where the file went when named (GB18030); empty: where the job put it
    Text namingNote;       // what naming it left to say: not renamed, tags not written; else empty
    Text playPageUrl;      // the track's play page; empty when unknown
    // Set when a batch found the track's file already in the folder and did not download it:
    // that file (GB18030) and its size. The record's id then names no engine job.
    Text existingFile;
    int64_t existingBytes = 0;

    // Named, and its file carries the track's name (not so when the name left nothing for one).
    bool renamed = false;
    // Named, but its tags could not be written: naming may write them again.
    bool tagsPending = false;
};

struct AppState {
    int64_t fileSizeOnDisk = 0;  // target file's size at the last progress tick
    Text downloadFileName;       // last "/"-piece of the current download's URL
    DownloadEngineSlot downloadEngine;
    int32_t lastAddedRow = 0;     // row the track-list filler appended last
    Text listedCategory;          // the category item the track list was filled under
    uint64_t fillGeneration = 0;  // bumped when a selection empties the list or the window closes
    uint64_t previewGeneration = 0;   // bumped by every preview: the newest one owns the player
    uint64_t downloadGeneration = 0;  // bumped by every download asked for: the newest is shown
    uint64_t urlBoxGeneration = 0;    // bumped by every preview and download asked for: the
                                      // newest one writes the media-URL box
    std::weak_ptr<PageFetch> categoryFetch;  // the page the newest selection waits for
    std::weak_ptr<PageFetch> previewFetch;   // the play page the newest preview waits for
    Text downloadUrl;                        // current download's URL as the engine got it
    JobId followedJob = kNoJob;              // the job the progress monitor follows
    std::unique_ptr<DownloadParams> downloadParams;
    Text mediaUrl;                          // media URL the last preview or right click resolved
    std::vector<DownloadRecord> downloads;  // every download asked for, oldest first
    bool downloadsOpenedItself = false;     // the downloads window opened without being asked
    int releaseCount = 0;                   // how often ReleaseGlobals ran; once in a normal run
    // Ids of the records of files found in the folder, counting down from -1: no engine job's.
    JobId lastFoundId = kNoJob;
    // The download folder as last read, for the track list's marks.
    FolderListing folderFiles;
    // The media file name (the file system's form) each play page resolved to in this run.
    std::unordered_map<Text, std::string> mediaFileOfPage;
};

// Empty engine slot, a parameter record with its defaults, everything else at its start value.
void InitGlobals(AppState& state);

// Releases the texts, destroys the engine (also when none ever ran or one is running) and the
// record. Runs once; later calls do nothing.
void ReleaseGlobals(AppState& state);

}  // namespace djfetch
