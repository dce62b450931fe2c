// The file dialogs' set-up: a default suffix that follows the selected filter, and the folder they
// open in.
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"

#include <gtest/gtest.h>
#include <QFileDialog>

namespace {

// Goes through the filters in turn and checks that the suffix set by prepareFileDialog() changes
// with each.
TEST(FileDialog, DefaultSuffix_FollowsTheSelectedFilter)
{
    QFileDialog dialog;
    // Qt's own dialog can be driven from code without opening a desktop one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialogs::prepareFileDialog(dialog, FileFilters::OutputFilter, FileFilters::OutputDefaultSuffix, QString());
    const struct
    {
        const char *filter;
        const char *suffix;
    } cases[] = {
        {"HTML File (*.html)", "html"},
        {"Text File (*.txt)", "txt"},
        {"Any File (*)", "html"},
    };
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("txt")); // the first filter is selected at first
    // The last filter names no extension. Coming right after the text filter, it shows that the
    // suffix goes back to html and does not stay at txt.
    for (const auto &c : cases) {
        dialog.selectNameFilter(QLatin1StringView(c.filter));
        // The signal a user's choice would send is emitted by hand.
        Q_EMIT dialog.filterSelected(QLatin1StringView(c.filter));
        EXPECT_EQ(dialog.defaultSuffix(), QLatin1StringView(c.suffix)) << c.filter;
    }
}

TEST(FileDialog, OpensInTheFolderOfThePathInTheBox)
{
    testsupport::TempFolder folder;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The leading exclamation mark must be dropped, and the file itself need not exist; only its
    // folder counts.
    Dialogs::prepareFileDialog(dialog, FileFilters::InputFilter, FileFilters::InputDefaultSuffix,
                               QStringLiteral("!") + folder.file(QStringLiteral("missing.png")));
    EXPECT_EQ(dialog.directory().absolutePath(), folder.path());
}

} // namespace
