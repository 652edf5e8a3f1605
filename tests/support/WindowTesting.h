#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// QtTest's QTRY_ macros report to QtTest's own log, which GoogleTest does not read (a
// failing QTRY_COMPARE passes here): wait the same way, then compare with GoogleTest.
#define TRY_EXPECT_EQ(actual, expected)                                      \
    do {                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000); \
        EXPECT_EQ(actual, expected);                                         \
    } while (false)

namespace vk::test {

// A named child of a window; a test failure when there is none.
template <class T>
T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// Shows a window at a working size as the active window.
inline void showActive(QWidget& w)
{
    w.resize(1100, 760);
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

} // namespace vk::test
