// The History tab opening on a history of 100,000 runs of 2 KB answers: from making the tab to its
// first page of rows shown, against the same on an empty history. Seven openings each; the median,
// the fastest and the slowest are printed.
//
//   history_tab_open [RUNS]
#include "bench/history/history_fixture.h"
#include "ui/historytab.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <vector>

namespace {

std::vector<double> openings(const QString &folder, int times)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto *tab = new HistoryTab(folder);
        tab->resize(900, 600);
        tab->show();
        auto *list = tab->findChild<QTreeWidget *>(QStringLiteral("ListViewH"));
        QApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (list == nullptr || (list->topLevelItemCount() == 0 && folder.contains(QLatin1StringView("bench")))) {
            std::fprintf(stderr, "the list stayed empty\n");
        }
        delete tab;
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void print(const char *what, const std::vector<double> &ms)
{
    std::printf("%-28s median %7.1f ms  (fastest %.1f, slowest %.1f)\n", what, ms[ms.size() / 2], ms.front(), ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString folder = historybench::folderWith(runs);
    QTemporaryDir empty;
    openings(folder, 1); // the first opening also reads the file into the page cache
    const std::vector<double> full = openings(folder, 7);
    const std::vector<double> none = openings(empty.path() + QLatin1Char('/'), 7);
    print(qPrintable(QStringLiteral("%1 runs").arg(runs)), full);
    print("empty history (reference)", none);
    std::printf("ratio of the medians: %.1f\n", full[full.size() / 2] / none[none.size() / 2]);
    return 0;
}
