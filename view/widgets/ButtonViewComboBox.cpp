#include "view/widgets/ButtonViewComboBox.h"

#include "view/widgets/CustomPopupBox.h"

ButtonViewComboBox::ButtonViewComboBox(const QString& svgPath, QWidget* parent, dj::UIActionEnum action,
    std::pair<unsigned int, unsigned int> offsets, bool checkMarks)
    : QObject(parent)
{
    if (!svgPath.isEmpty())
        m_box = new CustomPopupBox(svgPath, parent, action, checkMarks);
    else
        m_box = new SuperBox(parent, action, offsets, checkMarks);
    connect(m_box, &QComboBox::currentIndexChanged, this, [this](int index) {
        emit currentIndexChanged(m_box->itemText(index), signalsEnabled);
        emit currentIndexChanged(index, signalsEnabled);
        signalsEnabled = true;
    });
}

void ButtonViewComboBox::setCurrentIndex(int index)
{
    if (index != m_box->currentIndex()) {
        signalsEnabled = false;
        m_box->setCurrentIndex(index);
    } else {
        signalsEnabled = true;
    }
}

void ButtonViewComboBox::setCurrentText(const QString& text)
{
    if (text == m_box->currentText()) {
        signalsEnabled = true;
        return;
    }
    signalsEnabled = false;
    const int before = m_box->currentIndex();
    static_cast<SuperBox*>(m_box)->setCurrentText(text);
    // A text no item has changes no index, so no relay ran to put the flag back: the
    // user's next choice must still count as the user's.
    if (m_box->currentIndex() == before)
        signalsEnabled = true;
}
