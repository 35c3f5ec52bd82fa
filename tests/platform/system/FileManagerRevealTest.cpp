// Revealing a file: the fallback opens the file's folder, the path travelling as one argument.
#include "platform/system/FileManagerReveal.h"

#include <gtest/gtest.h>

namespace {

TEST(FileManagerReveal, TheFallbackOpensTheFoldersPathAsOneArgument)
{
    const auto command = quvara::system::folderOpenCommand(QStringLiteral("/music/a \"b\"; rm -rf ~/$(x)/track.wav"));
    EXPECT_EQ(command.program, "xdg-open");
    EXPECT_EQ(command.arguments, QStringList({"/music/a \"b\"; rm -rf ~/$(x)"}));
}

} // namespace
