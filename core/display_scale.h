#pragma once

// The display scale factor kept in "scale.txt" in the user folder: one line, the factor,
// with "#" in front while a newly chosen factor awaits confirmation.
namespace dj {

// The factor of the first line with every "#" removed; *marked tells whether the line held
// a "#". 1 when the file is missing, the line is no number, or the number lies outside
// 0.5-4 (a factor there would make the window unusable).
float getCustomRatio(bool* marked = nullptr);

// Rewrites the file with one line ("#" when marked, then the factor, 'g' precision 6).
// A file that can't be written is left as it is.
void setCustomRatio(float factor, bool marked);

} // namespace dj
