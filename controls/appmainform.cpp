/*
 * Both functions share one function-local guarded pointer, created on first use, so initialisation
 * order does not matter.
 */
#include "controls/appmainform.h"

#include <QPointer>
#include <QWidget>

namespace controls {
namespace {
QPointer<QWidget>& slot() {
    static QPointer<QWidget> form;
    return form;
}
}  // namespace

void SetApplicationMainForm(QWidget* form) { slot() = form; }
QWidget* ApplicationMainForm() { return slot().data(); }

}  // namespace controls
