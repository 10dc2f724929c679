/*
 * Holds a caption's text, alignment and margins; each writer ends in changed(), which asks the
 * owner for a repaint.
 */
#include "controls/TxPlBtnCaption.h"

#include <QWidget>

namespace controls {

void TxPlBtnCaption::assign(const TxPlBtnCaption& other) {
    m_caption = other.m_caption;
    m_alignment = other.m_alignment;
    m_left = other.m_left;
    m_right = other.m_right;
    changed();
}

void TxPlBtnCaption::setCaption(const QString& caption) {
    m_caption = caption;
    changed();
}

void TxPlBtnCaption::setAlignment(TxPlBtnAlignment alignment) {
    m_alignment = alignment;
    changed();
}

void TxPlBtnCaption::setLeft(int left) {
    m_left = left;
    changed();
}

void TxPlBtnCaption::setRight(int right) {
    m_right = right;
    changed();
}

void TxPlBtnCaption::changed() {
    // Without an owner the values are just stored. update() queues the painting, so several
    // changes in a row are merged.
    if (m_owner) m_owner->update();
}

}  // namespace controls
