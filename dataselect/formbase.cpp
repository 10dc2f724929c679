/*
 * Picks the border style of the base form and scales its 96-dpi design sizes.
 */
#include "dataselect/formbase.h"

#include "controls/dpiscale.h"

TDataSelectFormBase::TDataSelectFormBase(QWidget* parent, bool fixedDialog)
    : controls::TBSDI(parent, fixedDialog ? controls::bsDialog : controls::bsSizeable) {}

int TDataSelectFormBase::s(int value) const { return controls::scaleFrom96(value, this); }
