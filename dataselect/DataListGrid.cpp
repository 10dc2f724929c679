/*
 * A table view over a model that keeps, for each row, the texts, picture numbers, colours, font
 * and a header. The view's row and column calls write straight into the model's rows and then call
 * changed(), which makes Qt repaint. The focus is Qt's current index: the delegate draws its
 * border along the whole row, and currentChanged reports its moves. Clicks, keys and focus changes
 * reach the owner through the On... callbacks, each of which may be unset.
 */
#include "dataselect/DataListGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Any code other than 1 and 2 is left-aligned. The model starts with 0 for cells (left) and 2 for
// headers (centred).
Qt::Alignment alignmentOf(int code) {
    switch (code) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Draws the focus border of the current cell's row in the grid's focus colour.
class FocusDelegate : public QStyledItemDelegate {
public:
    // The grid is also the Qt parent, so it deletes the delegate and outlives its use of m_grid.
    explicit FocusDelegate(DataListGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        // Without these two flags the style draws no focus frame or highlight of its own over the
        // row's colours.
        o.state &= ~QStyle::State_HasFocus;
        o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
        // Only the row is compared, so each cell of the focus row draws its piece and the pieces
        // join into one line above and one below.
        if (index.row() == m_grid->FocusRow()) {
            p->save();
            p->setPen(QPen(m_grid->FocusBorderColor, 2));
            // The pen is 2 wide, so the lines move in by one pixel to stay inside the cell: with a
            // top of 0 and a height of 20 they lie at y 1 and 18.
            const QRect r = option.rect.adjusted(0, 1, 0, -1);
            p->drawLine(r.topLeft(), r.topRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->restore();
        }
    }

private:
    DataListGrid* m_grid;
};

}  // namespace

DataListGridModel::DataListGridModel(int columns, QObject* parent)
    : QAbstractTableModel(parent), headers(columns), alignments(columns, 0), headerAlignments(columns, 2),
      m_columns(columns) {}

// A valid parent is a cell, and cells of a table have no children, hence 0.
int DataListGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int DataListGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant DataListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const Row& r = rows[index.row()];
    const int c = index.column();
    switch (role) {
    // A picture number of 0 or more replaces the text; -1 shows it. The text stays in cells, so
    // Cell() still returns it.
    case Qt::DisplayRole: return r.pictures[c] >= 0 ? QVariant() : QVariant(r.cells[c]);
    case Qt::DecorationRole:
        if (r.pictures[c] >= 0 && pictureOf) return pictureOf(c, r.pictures[c]);
        return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignmentOf(alignments[c]));
    // An invalid colour means the row has none of its own and the view's default applies.
    case Qt::BackgroundRole: return r.back.isValid() ? QVariant(r.back) : QVariant();
    case Qt::ForegroundRole: return r.fore.isValid() ? QVariant(r.fore) : QVariant();
    case Qt::FontRole: return r.hasFont ? QVariant(r.font) : QVariant();
    case Qt::UserRole: return r.header;
    default: return {};
    }
}

QVariant DataListGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole && section < static_cast<int>(rows.size()) ? rows[section].header : QVariant();
    if (section < 0 || section >= m_columns) return {};
    if (role == Qt::DisplayRole) return headers[section];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignmentOf(headerAlignments[section]));
    return {};
}

Qt::ItemFlags DataListGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// A negative column means the whole row: with 5 columns, changed(3, -1) signals cells (3, 0) to
// (3, 4).
void DataListGridModel::changed(int row, int column) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    emit dataChanged(index(row, column < 0 ? 0 : column), index(row, column < 0 ? m_columns - 1 : column));
}

// The view drops its current index on a model reset, so FocusRow() is -1 afterwards.
void DataListGridModel::reset() {
    beginResetModel();
    rows.clear();
    endResetModel();
}

void DataListGridModel::insertRowsAt(int at, int count) {
    if (count <= 0) return;
    // A position outside the list is moved to its nearest end: 99 with 5 rows appends at 5.
    at = std::clamp(at, 0, static_cast<int>(rows.size()));
    // Qt takes the last row inclusively: 3 rows at 2 are announced as 2 to 4.
    beginInsertRows({}, at, at + count - 1);
    Row blank;
    // Both vectors need one entry per column, because data() indexes them without a check.
    blank.cells.assign(m_columns, QString());
    blank.pictures.assign(m_columns, -1);
    rows.insert(rows.begin() + at, count, blank);
    endInsertRows();
}

void DataListGridModel::removeRowsAt(int at, int count) {
    // Unlike an insertion, a start outside the list is ignored, not clamped.
    if (at < 0 || count <= 0 || at >= static_cast<int>(rows.size())) return;
    // Cut to the rows that exist: 10 rows from 3 in a list of 5 removes 2.
    count = std::min(count, static_cast<int>(rows.size()) - at);
    beginRemoveRows({}, at, at + count - 1);
    rows.erase(rows.begin() + at, rows.begin() + at + count);
    endRemoveRows();
}

// ---------------------------------------------------------------- the view

DataListGrid::DataListGrid(int columns, QWidget* parent) : QTableView(parent), m_model(new DataListGridModel(columns, this)) {
    setModel(m_model);
    setItemDelegate(new FocusDelegate(this));
    // With selection off the current cell still moves; the delegate's border alone marks it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Tab leaves the grid for the next widget instead of moving between cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // The hidden vertical header still sets the height of the rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Needed for sectionClicked, which is emitted only for clickable sections.
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Row -1 tells the handler that a column header was clicked.
        if (OnCellClick) OnCellClick(-1, column);
    });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (OnCellClick) OnCellClick(i.row(), i.column());
    });
    // The index is not passed on; the handler can ask FocusRow() and FocusCol().
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (OnDblClick) OnDblClick();
    });
}

int DataListGrid::Rows() const { return m_model->rowCount(); }
void DataListGrid::ClearRows() { m_model->reset(); }
void DataListGrid::InsertRows(int at, int count) { m_model->insertRowsAt(at, count); }
void DataListGrid::DeleteRows(int at, int count) { m_model->removeRowsAt(at, count); }

// Column -1 addresses the row's header; anything else outside the grid gives an empty string.
QString DataListGrid::Cell(int row, int column) const {
    if (row < 0 || row >= Rows()) return {};
    const auto& r = m_model->rows[row];
    if (column == -1) return r.header;
    if (column < 0 || column >= m_model->columnCount()) return {};
    return r.cells[column];
}

void DataListGrid::SetCell(int row, int column, const QString& text) {
    if (row < 0 || row >= Rows()) return;
    auto& r = m_model->rows[row];
    if (column == -1) {
        // No change is signalled for the header, as the view hides the vertical header that would
        // show it.
        r.header = text;
        return;
    }
    if (column < 0 || column >= m_model->columnCount()) return;
    r.cells[column] = text;
    m_model->changed(row, column);
}

// Gives 0 for an empty or non-numeric text and for a cell outside the grid.
int DataListGrid::CellInt(int row, int column) const { return Cell(row, column).toInt(); }

// A negative number brings the cell's text back.
void DataListGrid::SetPicture(int row, int column, int picture) {
    if (row < 0 || row >= Rows() || column < 0 || column >= m_model->columnCount()) return;
    m_model->rows[row].pictures[column] = picture;
    m_model->changed(row, column);
}

int DataListGrid::Picture(int row, int column) const {
    if (row < 0 || row >= Rows() || column < 0 || column >= m_model->columnCount()) return -1;
    return m_model->rows[row].pictures[column];
}

void DataListGrid::SetHeader(int column, const QString& text) {
    if (column < 0 || column >= m_model->columnCount()) return;
    m_model->headers[column] = text;
    // The text was written past the model's own methods, so the signal is raised here; without it
    // the header would not know to repaint.
    emit m_model->headerDataChanged(Qt::Horizontal, column, column);
}

QString DataListGrid::Header(int column) const {
    return column >= 0 && column < m_model->columnCount() ? m_model->headers[column] : QString();
}

// A width of 0 or less hides the column, and ColumnWidth() reports a hidden column as 0.
void DataListGrid::SetColumnWidth(int column, int width) {
    setColumnHidden(column, width <= 0);
    if (width > 0) setColumnWidth(column, width);
}

int DataListGrid::ColumnWidth(int column) const { return isColumnHidden(column) ? 0 : columnWidth(column); }

// The column must exist, as it indexes the vector directly.
void DataListGrid::SetAlignment(int column, int alignment) { m_model->alignments[column] = alignment; }
void DataListGrid::SetHeaderAlignment(int column, int alignment) { m_model->headerAlignments[column] = alignment; }

void DataListGrid::SetRowBackColor(int row, const QColor& color) {
    if (row < 0 || row >= Rows()) return;
    m_model->rows[row].back = color;
    m_model->changed(row);
}

QColor DataListGrid::RowBackColor(int row) const { return row >= 0 && row < Rows() ? m_model->rows[row].back : QColor(); }

void DataListGrid::SetRowForeColor(int row, const QColor& color) {
    if (row < 0 || row >= Rows()) return;
    m_model->rows[row].fore = color;
    m_model->changed(row);
}

QColor DataListGrid::RowForeColor(int row) const { return row >= 0 && row < Rows() ? m_model->rows[row].fore : QColor(); }

void DataListGrid::SetRowFont(int row, const QFont& font) {
    if (row < 0 || row >= Rows()) return;
    m_model->rows[row].font = font;
    // A separate flag is needed because a default QFont is a usable font and cannot stand for
    // none.
    m_model->rows[row].hasFont = true;
    m_model->changed(row);
}

void DataListGrid::ClearRowFont(int row) {
    if (row < 0 || row >= Rows()) return;
    m_model->rows[row].hasFont = false;
    m_model->changed(row);
}

int DataListGrid::FocusRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
int DataListGrid::FocusCol() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

// The row must exist, but the column is clamped into range. A move to another cell runs
// currentChanged and so the focus callbacks.
void DataListGrid::SetFocusCell(int row, int column) {
    if (row < 0 || row >= Rows()) return;
    setCurrentIndex(m_model->index(row, std::clamp(column, 0, m_model->columnCount() - 1)));
}

int DataListGrid::TopRow() const {
    // rowAt gives -1 when no row lies at the top edge, as in an empty grid; that is reported as 0.
    const int r = rowAt(0);
    return r < 0 ? 0 : r;
}

void DataListGrid::SetTopRow(int row) {
    if (row < 0 || row >= Rows()) return;
    scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
}

void DataListGrid::ScrollToRow(int row) {
    if (row < 0 || row >= Rows()) return;
    // Scrolls only as far as needed, and not at all when the row is already in view.
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void DataListGrid::keyPressEvent(QKeyEvent* event) {
    // The handler sees the key first; returning true keeps it from the view's own navigation.
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Losing focus is reported only when the row changes, gaining it for each new cell: from (2, 0) to
// (2, 1) only OnCellGotFocus runs, from row 2 to 3 first OnCellLostFocus and then OnCellGotFocus.
void DataListGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (previous.isValid() && previous.row() != current.row()) {
        if (OnCellLostFocus) OnCellLostFocus(previous.row(), previous.column());
        // The border spans the row, so the whole row is repainted, not just the cell that was
        // left.
        m_model->changed(previous.row());
    }
    if (current.isValid()) {
        if (OnCellGotFocus) OnCellGotFocus(current.row(), current.column());
        m_model->changed(current.row());
    }
}
