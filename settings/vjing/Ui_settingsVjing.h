/*
 * Gives the page direct access to its controls through public pointers. They are null until
 * setupUi has run and do not own anything: the widgets and layouts belong to the form's object
 * tree, so the pointers dangle once the form is deleted.
 */
#pragma once

// The widget tree of the video-mixing page: names, sizes, layouts, label styles and texts.
// It has no behaviour: the page completes, styles, wires, shows and hides the controls.
#include <QtGlobal>

// Forward declarations suffice because only pointers are held here. Code that calls into a control
// must include that control's own header.
class QButtonGroup;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ListingView;
class SelectionView;
class SuperViewComboBox;
class SvgCheckBox;

class Ui_settingsVjing
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* modeLayout = nullptr;
    QLabel* mode = nullptr;
    QPushButton* offButton = nullptr;
    QPushButton* videoButton = nullptr;
    QPushButton* lyricsButton = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    QLabel* noticeLabel = nullptr;
    QWidget* noticeWidget = nullptr;
    QLabel* pleaseLabel = nullptr;
    QLabel* thereforeLabel = nullptr;
    QLabel* chromeLabel = nullptr;
    QLabel* mix = nullptr;
    SuperViewComboBox* mixBox = nullptr;
    QWidget* lengthWidget = nullptr;
    QLabel* length = nullptr;
    QDoubleSpinBox* lengthBox = nullptr;
    QWidget* graphicsWidget = nullptr;
    QLabel* graphics = nullptr;
    QLabel* fxaa = nullptr;
    QLabel* msaa = nullptr;
    QLabel* vsync = nullptr;
    QLabel* quality = nullptr;
    SvgCheckBox* fxaaButton = nullptr;
    SuperViewComboBox* msaaBox = nullptr;
    SvgCheckBox* vsyncButton = nullptr;
    SuperViewComboBox* qualityBox = nullptr;
    QWidget* effectsWidget = nullptr;
    // setupUi puts just the heading at row 0, column 0 of this grid, and does the same for
    // animationsLayout and lyricsLayout. Further cells can start at row 1, across four equally
    // stretched columns.
    QGridLayout* effectsLayout = nullptr;
    QLabel* effects = nullptr;
    QWidget* animationsWidget = nullptr;
    QGridLayout* animationsLayout = nullptr;
    QLabel* animations = nullptr;
    QWidget* videosWidget = nullptr;
    QGridLayout* videosLayout = nullptr;
    QLabel* loopsListing = nullptr;
    QLabel* loopsSelection = nullptr;
    ListingView* listingView = nullptr;
    SelectionView* selectionView = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* ownButton = nullptr;
    SvgCheckBox* randomize = nullptr;
    QWidget* lyricsWidget = nullptr;
    QGridLayout* lyricsLayout = nullptr;
    QLabel* backgroundSelection = nullptr;
    QLabel* font = nullptr;
    SuperViewComboBox* fontBox = nullptr;

    // Call once per form, before any member is used. The form must not be null.
    void setupUi(QWidget* form);
    // Writes to the controls without null checks, so it is valid only after setupUi.
    void retranslateUi(QWidget* form);
};
