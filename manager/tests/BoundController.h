#pragma once
// Frestle Manager's controller with the table's rows bound to it, as the
// window binds them, for fixtures that drive the item actions.

#include "manager/AppController.h"

#include "platform/appkit/NSArrayController.h"

namespace manager::testing {

class BoundController
{
protected:
    BoundController()
    {
        m_rows.bindContent(&m_controller, QStringLiteral("paths"),
                           [this] { return m_controller.paths() ? m_controller.paths()->objects() : NSKeyValueCodingList(); });
        m_controller.setPathsArrayController(&m_rows);
    }

    ~BoundController()
    {
        m_controller.setPathsArrayController(nullptr);
        m_rows.unbindContent();
    }

    BoundController(const BoundController &) = delete;
    BoundController &operator=(const BoundController &) = delete;

    AppController m_controller;
    NSArrayController m_rows;
};

} // namespace manager::testing
