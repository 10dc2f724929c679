/*
 * Keeps a button's picture as a pixmap or an icon, together with where and how it is drawn.
 * Setting a coordinate by hand turns centring off on that axis, while placeAt, meant for painting,
 * stores a computed position and leaves the centring switches on.
 */
#include "controls/TxPlBtnImage.h"

#include <QBitmap>
#include <QImage>
#include <QWidget>

namespace controls {

void TxPlBtnImage::assign(const TxPlBtnImage& other) {
    m_bitmap = other.m_bitmap;
    m_icon = other.m_icon;
    m_transparent = other.m_transparent;
    m_vertCenter = other.m_vertCenter;
    m_horzCenter = other.m_horzCenter;
    m_top = other.m_top;
    m_left = other.m_left;
    m_visible = other.m_visible;
    repaint();
}

void TxPlBtnImage::setPicture(const QVariant& graphic) {
    // Both are emptied first, so at most one of them holds a picture; isIcon and pictureSize rely
    // on that.
    m_bitmap = QPixmap();
    m_icon = QIcon();
    switch (graphic.typeId()) {
    case QMetaType::QPixmap: m_bitmap = graphic.value<QPixmap>(); break;
    case QMetaType::QBitmap: m_bitmap = graphic.value<QBitmap>(); break;
    case QMetaType::QImage: m_bitmap = QPixmap::fromImage(graphic.value<QImage>()); break;
    case QMetaType::QIcon: m_icon = graphic.value<QIcon>(); break;
    default: return;  // another kind of graphic: the picture stays empty
    }
    repaint();
}

void TxPlBtnImage::clearPicture() {
    m_bitmap = QPixmap();
    m_icon = QIcon();
    repaint();
}

QSize TxPlBtnImage::pictureSize() const {
    if (!m_bitmap.isNull()) return m_bitmap.size();
    // The icon may answer with a smaller size than the one asked for.
    if (!m_icon.isNull()) return m_icon.actualSize(QSize(32, 32));
    return {};
}

void TxPlBtnImage::setLeft(int left) {
    m_left = left;
    m_horzCenter = false;
    repaint();
}

void TxPlBtnImage::setTop(int top) {
    m_top = top;
    m_vertCenter = false;
    repaint();
}

void TxPlBtnImage::setVisible(bool visible) {
    m_visible = visible;
    repaint();
}

void TxPlBtnImage::setTransParent(bool transparent) {
    m_transparent = transparent;
    repaint();
}

void TxPlBtnImage::setVertCenter(bool on) {
    m_vertCenter = on;
    // Switching off keeps the coordinate last stored by placeAt, so the picture stays where it is
    // and needs no repaint.
    if (on) repaint();
}

void TxPlBtnImage::setHorzCenter(bool on) {
    m_horzCenter = on;
    if (on) repaint();
}

void TxPlBtnImage::repaint() {
    if (m_owner) m_owner->update();
}

}  // namespace controls
