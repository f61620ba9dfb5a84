// The message pump that long loops (a report build, a print job) call once
// per item so that the user's clicks are seen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "platform/forms/Application.h"

namespace {

using std::chrono::steady_clock;

class Received : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    ++count;
    return true;
  }
  int count = 0;
};

// A loop calling it once per item pays for asking the window system only
// once per interval, however many items it runs; an event posted meanwhile
// is handled at the next ask.
TEST(ProcessMessages, AsksTheWindowSystemAtMostOncePerInterval) {
  Received received;
  int calls = 0, posted = 0;
  const auto start = steady_clock::now();
  while (steady_clock::now() - start < std::chrono::milliseconds(40)) {
    // One event waits at a time: each one handled is one ask.
    if (received.count == posted) {
      QCoreApplication::postEvent(&received, new QEvent(QEvent::User));
      ++posted;
    }
    Application().ProcessMessages();
    ++calls;
  }
  const auto elapsed = steady_clock::now() - start;
  EXPECT_GE(received.count, 1);
  EXPECT_LE(received.count, elapsed / TApplication::kPollInterval + 1) << calls << " calls";
  EXPECT_GT(calls, 10 * received.count);

  std::this_thread::sleep_for(TApplication::kPollInterval);
  Application().ProcessMessages();
  EXPECT_EQ(received.count, posted);
}

// A click on Cancel while a loop works item by item (each taking a
// millisecond here) is seen within the interval.
TEST(ProcessMessages, AClickDuringALoopIsSeenWithinTheInterval) {
  static_assert(TApplication::kPollInterval <= std::chrono::milliseconds(10));
  QPushButton cancel;
  bool cancelled = false;
  QObject::connect(&cancel, &QPushButton::clicked, [&] { cancelled = true; });
  QMetaObject::invokeMethod(&cancel, [&] { cancel.click(); }, Qt::QueuedConnection);
  int items = 0;
  for (; items < 1000; ++items) {
    Application().ProcessMessages();
    if (cancelled) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(cancelled);
  EXPECT_LE(items, TApplication::kPollInterval.count() + 1);
}

}  // namespace
