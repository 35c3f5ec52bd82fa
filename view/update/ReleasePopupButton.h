#pragma once

// The buttons of the release-notes popup: a filled primary button or an underlined text link.
#include <QPushButton>

namespace dj::release_notes_constants {
inline constexpr const char* ACCENT_COLOR = "#279CF5";
inline constexpr const char* TEXT_ON_BUTTON = "#000000";
inline constexpr const char* ACCENT_COLOR_LIGHT_MODE = "#5632ED";
inline constexpr const char* TEXT_ON_BUTTON_LIGHT_MODE = "#FFFFFF";
} // namespace dj::release_notes_constants

namespace dj::common {

class ReleasePopupButton : public QPushButton
{
    Q_OBJECT

public:
    enum ButtonVariant : int { Primary = 0, Text = 1 };

    ReleasePopupButton(const QString& text, ButtonVariant variant, QWidget* parent = nullptr);
    ~ReleasePopupButton() override;

    ButtonVariant variant() const { return m_variant; }
    void applyReleaseStyle();

private:
    ButtonVariant m_variant;
};

} // namespace dj::common
