#include "settings/effects/NoisePane.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

#define NOISE_TEXT(text) QT_TRANSLATE_NOOP("noise_settings_pane", text)
const PaneRowSpec kNoiseRows[] = {
    {1, "_groupBox1", "label", NOISE_TEXT("Decay rate in milliseconds")},
    {2, "_groupBox2", "label_7", NOISE_TEXT("Noise volume")},
    {3, "groupBox_3", "label_9", NOISE_TEXT("Noise wetness")},
};
#undef NOISE_TEXT

} // namespace

void Ui_noise_settings_pane::setupUi(NoisePane* pane)
{
    pane->resize(394, 380);
    pane->addRows(kNoiseRows, 3);
    retranslateUi(pane);
}

void Ui_noise_settings_pane::retranslateUi(NoisePane* pane)
{
    pane->retranslateRows();
}

NoisePane::NoisePane(ZPFilterBase& filter, QWidget* parent)
    : RowTablePane(filter, "noise_settings_pane", parent)
{
}

void NoisePane::connectOwn()
{
    // The decay does nothing to the noise: its row is built, filled and connected, then hidden.
    row(1)->frame->hide();
}

} // namespace dj::audio
