#pragma once
// A private desktop with its Finder, and Frestle Manager's controller with
// the table's rows bound to it (BoundController.h), for the item actions
// that reach other processes: tests set the rows from a list of copies on
// disk and select them as a user does.

#include "BoundController.h"
#include "desktop/testing/PrivateDesktopTest.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace manager::testing {

class ManagerDesktopTest : public desktop::testing::PrivateDesktopTest, protected BoundController
{
protected:
    ManagerDesktopTest() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    // The rows as the window shows them after a scan that found these copies.
    void refresh(const QStringList &onDisk)
    {
        m_controller.setIsOnHarddiskPaths(std::make_shared<QSet<QString>>(onDisk.begin(), onDisk.end()));
        m_controller.syncIsRunningPaths();
        m_controller.syncIsAutolaunched();
        m_controller.syncIsInToolbar();
        m_controller.reSync();
    }

    void select(const QString &path)
    {
        const NSKeyValueCodingList arranged = m_rows.arrangedObjects();
        for (qsizetype index = 0; index < arranged.size(); ++index) {
            if (arranged.at(index)->valueForKey(QStringLiteral("path")).toString() == path)
                m_rows.setSelectionIndexes({index});
        }
        ASSERT_EQ(m_rows.selectedObjects().size(), 1);
    }

    PathObjectRef rowFor(const QString &path) const
    {
        for (const PathObjectRef &row : m_controller.paths()->rows()) {
            if (row->path == path)
                return row;
        }
        return nullptr;
    }
};

} // namespace manager::testing
