#pragma once
// The picture of a panel button: a bitmap or an icon, placed at Left/Top or centred.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QVariant>

class QWidget;

namespace controls {

class TxPlBtnImage {
public:
    explicit TxPlBtnImage(QWidget* owner = nullptr) : m_owner(owner) {}
    TxPlBtnImage(const TxPlBtnImage&) = delete;
    TxPlBtnImage& operator=(const TxPlBtnImage&) = delete;

    // Copies picture, TransParent, VertCenter, HorzCenter, Top, Left and Visible.
    void assign(const TxPlBtnImage& other);

    // A bitmap (QPixmap, QBitmap, QImage) or an icon (QIcon); any other graphic is refused and
    // leaves the picture empty.
    void setPicture(const QVariant& graphic);
    void setPicture(const QPixmap& bitmap) { setPicture(QVariant::fromValue(bitmap)); }
    void setPicture(const QIcon& icon) { setPicture(QVariant::fromValue(icon)); }
    void clearPicture();
    bool hasPicture() const { return !m_bitmap.isNull() || !m_icon.isNull(); }
    bool isIcon() const { return !m_icon.isNull(); }
    const QPixmap& bitmap() const { return m_bitmap; }
    const QIcon& icon() const { return m_icon; }
    // Size the picture is drawn at (an icon at the system's standard 32 × 32).
    QSize pictureSize() const;

    int Left() const { return m_left; }
    void setLeft(int left);
    int Top() const { return m_top; }
    void setTop(int top);
    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    bool TransParent() const { return m_transparent; }
    void setTransParent(bool transparent);
    bool VertCenter() const { return m_vertCenter; }
    void setVertCenter(bool on);
    bool HorzCenter() const { return m_horzCenter; }
    void setHorzCenter(bool on);

    // Painting places a centred picture; the switches stay on.
    void placeAt(int left, int top) {
        m_left = left;
        m_top = top;
    }

private:
    void repaint();

    QWidget* m_owner;
    QPixmap m_bitmap;
    QIcon m_icon;
    int m_left = 10;
    int m_top = 0;
    bool m_visible = true;
    bool m_transparent = false;
    bool m_vertCenter = true;
    bool m_horzCenter = false;
};

}  // namespace controls
