#pragma once
// The grid of the data lists: a header row, cells addressed by row and column with their texts,
// a hidden row-header value per row, picture cells, per-row back and font colours and fonts, row
// insertion and deletion, a focused cell, and the events the screens bind (a cell clicked, the
// header clicked as row -1, a cell receiving or losing the focus, a double click, a key press).
// A table model and view stand behind it; the screens only use this interface.
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTableView>
#include <functional>
#include <vector>

class DataListGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataListGridModel(int columns, QObject* parent = nullptr);

    struct Row {
        std::vector<QString> cells;
        std::vector<int> pictures;  // -1: no picture
        QString header;             // the hidden row-header value
        QColor back;
        QColor fore;
        QFont font;
        bool hasFont = false;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::vector<Row> rows;
    std::vector<QString> headers;
    std::vector<int> alignments;  // 0 left, 1 right, 2 centre
    std::vector<int> headerAlignments;
    // The pictures of a picture column (by column).
    std::function<QPixmap(int column, int picture)> pictureOf;

    void changed(int row, int column = -1);
    void reset();
    void insertRowsAt(int at, int count);
    void removeRowsAt(int at, int count);

private:
    int m_columns;
};

class DataListGrid : public QTableView {
    Q_OBJECT

public:
    explicit DataListGrid(int columns, QWidget* parent = nullptr);

    DataListGridModel* gridModel() const { return m_model; }

    int Rows() const;
    void ClearRows();
    void InsertRows(int at, int count);
    void DeleteRows(int at, int count);

    // Column -1 is the hidden row-header column.
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    int CellInt(int row, int column) const;
    void SetPicture(int row, int column, int picture);
    int Picture(int row, int column) const;
    void SetHeader(int column, const QString& text);
    QString Header(int column) const;
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void SetAlignment(int column, int alignment);
    void SetHeaderAlignment(int column, int alignment);

    void SetRowBackColor(int row, const QColor& color);
    QColor RowBackColor(int row) const;
    void SetRowForeColor(int row, const QColor& color);
    QColor RowForeColor(int row) const;
    void SetRowFont(int row, const QFont& font);
    void ClearRowFont(int row);

    // The focused cell; -1 when none.
    int FocusRow() const;
    int FocusCol() const;
    void SetFocusCell(int row, int column);
    int TopRow() const;
    void SetTopRow(int row);
    void ScrollToRow(int row);

    QColor BackColor, OddRowBackColor, ForeColor{Qt::black}, FocusBorderColor{0, 0, 255};

    // The events; row -1 is the header row.
    std::function<void(int row, int column)> OnCellClick;
    std::function<void(int row, int column)> OnCellGotFocus;
    std::function<void(int row, int column)> OnCellLostFocus;
    std::function<void()> OnDblClick;
    // The key handler may consume the key (returns true).
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    DataListGridModel* m_model;
};
