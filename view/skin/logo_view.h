#pragma once

// One static vector image (deck letters, panel icons, badges, small lights), rendered at
// the screen's pixel density for the dark and the light theme, optionally with an
// alternate look its owner switches to.
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

namespace dj::view {

class logo_view : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kSvgRoot = ":/ResSkin/res/res_skin/vectorial/";

    logo_view(QWidget* parent, const QString& descriptor);
    explicit logo_view(QWidget* parent = nullptr);
    ~logo_view() override;

    void load_logo(const QString& name, bool alternate, const QString& alternateName = QString());
    // Renders the document; false when the file is missing or empty.
    bool setLogo(const QString& path, bool alternate, const QString& alternatePath, double sizeRatio);
    void ModifiIconSizeRatio(float ratio);
    void setUseAlternateLogo(bool on);

    bool useAlternate() const { return m_useAlternate; }
    bool hasAlternate() const { return m_hasAlternate; }
    bool paletteAllowed() const { return m_paletteAllowed; }
    const QImage& normalImage(bool light = false) const { return light ? m_lightNormal : m_normal; }
    // Null while no alternate element was rendered.
    QImage alternateImage(bool light = false) const;
    int renderCount() const { return m_renders; }

public slots:
    void updateProColors();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    QString m_alternatePath;
    QImage m_normal;
    QImage m_lightNormal;
    std::unique_ptr<QImage> m_alternate;
    std::unique_ptr<QImage> m_lightAlternate;
    float m_iconSizeRatio = 1.0f;
    double m_sizeRatio = 1.0;
    bool m_useAlternate = false;
    bool m_paletteAllowed = false;
    bool m_hasAlternate = false;
    int m_renders = 0;
};

} // namespace dj::view
