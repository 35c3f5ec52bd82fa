#pragma once

// The command table of the in-app mapping editor: one row per mapped command of the record
// being edited, five columns (type, control, category, assignment, action).
#include <QAbstractTableModel>

namespace dj {

class MappingData;

class midi_mapping_item_model2 : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kHighlightRole = Qt::UserRole + 1;

    explicit midi_mapping_item_model2(QObject* parent = nullptr);

    // Null lets go of the record (an ended edit), so nothing reads it afterwards.
    void setMappingData(MappingData* data);
    MappingData* mappingData() const { return m_data; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The first row whose control sends the message (status and first data byte); every
    // such row paints highlighted. 0 clears the highlight.
    QModelIndex highlightMessage(int message);

    void addCommand();
    void duplicateCommand(int row);
    void deleteCommand(int row);

private:
    void clearHighlight();

    MappingData* m_data = nullptr;
    int m_highlighted = 0;
    QPersistentModelIndex m_highlightedIndex;
};

} // namespace dj
