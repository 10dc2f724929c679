#pragma once
// One caption line of a panel button. Every change repaints the owning button.
#include <QString>

class QWidget;

namespace controls {

enum TxPlBtnAlignment { taCenter, taLeft, taRight, taEven };

class TxPlBtnCaption {
public:
    explicit TxPlBtnCaption(QWidget* owner = nullptr) : m_owner(owner) {}
    TxPlBtnCaption(const TxPlBtnCaption&) = delete;
    TxPlBtnCaption& operator=(const TxPlBtnCaption&) = delete;

    // Copies the four values of another caption (not its owner) and repaints.
    void assign(const TxPlBtnCaption& other);

    const QString& Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    TxPlBtnAlignment Alignment() const { return m_alignment; }
    void setAlignment(TxPlBtnAlignment alignment);
    int Left() const { return m_left; }
    void setLeft(int left);
    int Right() const { return m_right; }
    void setRight(int right);

private:
    void changed();

    QWidget* m_owner;
    QString m_caption;
    TxPlBtnAlignment m_alignment = taCenter;
    int m_left = 0;
    int m_right = 0;
};

}  // namespace controls
