#pragma once

// The import dialog's folder field: focusing it opens the completion popup (every folder
// while it is empty).
#include <QLineEdit>

namespace dj {

class VjingEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit VjingEdit(QWidget* parent = nullptr);
    ~VjingEdit() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace dj
