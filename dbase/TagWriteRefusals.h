#pragma once

// Results of a tag write beyond those of TrackTagWriter that say why a file was left as it
// was, so the user is told what failed. The writer returns them as its int result.
namespace dj::dbase {

enum TagWriteRefusal : int {
    kTagHeaderExceedsFile = 6, // its container claims more than the file holds
    kTagNotOfItsName = 7, // its contents are of another format than its name gives
    kTagNoRoom = 8, // its disk has no room for the copy a write works on
    kTagNameTooLong = 9, // the copy beside it cannot be named on its disk
};

} // namespace dj::dbase
