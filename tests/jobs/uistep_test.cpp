/*
 * Sends steps from a worker thread through runUiStep and checks that they run on the thread the
 * test itself runs on, and that an AppError thrown inside a step can be caught in the worker.
 */
#include "base/error.h"
#include "jobs/uistep.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

TEST(UiStep, RunsOnTheApplicationThreadAndCarriesItsErrorBackToTheWorker)
{
    Qt::HANDLE stepThread = nullptr;
    QString caught;
    bool done = false;
    QThread *worker = QThread::create([&] {
        runUiStep(qApp, [&] { stepThread = QThread::currentThreadId(); });
        try {
            runUiStep(qApp, [] { throw AppError(QStringLiteral("from the window")); });
        } catch (const AppError &error) {
            caught = error.message();
        }
        done = true;
    });
    worker->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    // done is set just before the lambda returns, so the thread may still be finishing here; it
    // must have ended before it is deleted.
    worker->wait();
    delete worker;

    EXPECT_EQ(stepThread, QThread::currentThreadId());
    EXPECT_EQ(caught, QStringLiteral("from the window"));
}
