#include "visuals/AvsRenderer.h"

#include "visuals/AvsColorMap.h"
#include "visuals/AvsScriptEngine.h"
#include "visuals/RadialConext.h"

#include <QFile>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QRegularExpression>
#include <QSurfaceFormat>
#include <QVector3D>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcAvsRender, "quvara.visuals.render")

namespace dj::visuals {

namespace {

QString shaderText(const QString& name)
{
    QFile file(u":/shaders/res/shaders/"_qs + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // The antialiasing filter and a movement's code are texts shared by the shaders using them.
    for (const auto& [word, piece] : {std::pair {u"FXAA_FILTER"_qs, u"fxaa.glsl"_qs},
             std::pair {u"MOVEMENT_CODE"_qs, u"movementCode.glsl"_qs},
             std::pair {u"COLOR_MAP_CODE"_qs, u"colorMapCode.glsl"_qs}, std::pair {u"INVERT_CODE"_qs, u"invertCode.glsl"_qs},
             std::pair {u"FADEOUT_CODE"_qs, u"fadeoutCode.glsl"_qs}, std::pair {u"RECOLOUR_READ"_qs, u"recolourRead.glsl"_qs},
             std::pair {u"BLEND_CODE"_qs, u"blendCode.glsl"_qs}, std::pair {u"STORED_CODE"_qs, u"storedCode.glsl"_qs}}) {
        if (!text.contains(word))
            continue;
        const QString shared = shaderText(piece);
        if (shared.isEmpty())
            return {};
        text.replace(word, shared);
    }
    return text;
}

// The shader with some of its uniforms made constants: a software rasteriser runs every arm
// of a branch on a uniform, so a pass whose choices are fixed gets a program of its own.
QString specialised(QString text, const AvsRenderer::Constants& constants)
{
    for (const auto& [name, value] : constants) {
        const QRegularExpression declaration(u"uniform\\s+(\\w+)\\s+"_qs + name + u"\\s*;"_qs);
        text.replace(declaration, u"const \\1 "_qs + name + u" = "_qs + value + u";"_qs);
    }
    return text;
}

// Whether a blend code's result has alpha 1 everywhere, given whether its incoming (source)
// and kept (dest) pictures have: some codes write 1 whatever they read, the others keep,
// pick, average, multiply or take the extreme of the two alphas.
bool opaqueBlend(int code, bool sourceOpaque, bool destOpaque)
{
    switch (code) {
    case 2:
    case 5:
    case 6:
    case 7: return true;
    case 0: return sourceOpaque;
    case -1: return destOpaque;
    case 8: return sourceOpaque || destOpaque;
    case 1:
    case 3:
    case 4:
    case 9:
    case 10: return sourceOpaque && destOpaque;
    default: return false;
    }
}

// Whether (1 - crossfader) * left + crossfader * right is exactly 1 with every step exact,
// so that the mix's shader computes alpha 1 in whatever order it evaluates the terms.
bool weighsExactlyOne(float crossfader, float left, float right)
{
    const float keep = 1.0f - crossfader;
    const double a = double(keep) * double(left);
    const double b = double(crossfader) * double(right);
    return double(keep) == 1.0 - double(crossfader) && a == double(float(a)) && b == double(float(b)) && a + b == 1.0;
}

QString boolText(bool value)
{
    return value ? u"true"_qs : u"false"_qs;
}

int32_t payloadInt(const QByteArray& data, int end, int& position, int32_t fallback)
{
    int32_t value = fallback;
    avsReadInt(data, end, position, value);
    return value;
}

} // namespace

int avsListBlendCode(int mode)
{
    switch (mode) {
    case 1: return -1;
    case 2: return 8;
    case 3: return 1;
    case 4: return 5;
    case 5: return 2;
    case 6: return 4;
    case 7: return 6;
    case 8: return 7;
    case 9: return 3;
    case 12: return 9;
    default: return mode;
    }
}

struct AvsRenderer::Effect {
    AvsRecord record;
    std::unique_ptr<QOpenGLFramebufferObject> out;
    // The picture the effect hands on this frame: `out`, or the very picture a copy of an
    // opaque one would have drawn; whether it has alpha 1 everywhere; and (read as the
    // effect draws) whether its input and kept picture have.
    QOpenGLFramebufferObject* shown = nullptr;
    bool opaque = false;
    bool inputOpaque = false;
    bool savedOpaque = false;
    QOpenGLFramebufferObject* saved = nullptr; // BufferSave and End: the kept picture
    // BufferSave / End
    int direction = 1;
    int which = 0;
    int blend = 0;
    float blendValue = 1.0f;
    bool rectangular = false;
    // Invert: only the low byte of its flag counts
    bool invert = false;
    // Invert and Color Map: the pass with the effect's fixed choices as constants
    KeptVariant variant;
    // BufferSave and End: the pass that recolours its incoming picture as it reads it, and
    // the recolouring it was made for
    KeptVariant fused;
    const Effect* fusedWith = nullptr;
    // Invert, Fade-out and Color Map: the pass that reads its picture through the blend that
    // was to draw it, and that blend
    KeptVariant through;
    const Effect* throughWith = nullptr;
    // Set Render Mode
    AvsRenderMode renderMode;
    // Blur: the kernel's radius and its weights, centre first; the two passes' pictures
    int blurRadius = 1;
    QString blurKernel = u"1.0"_qs;
    std::array<std::unique_ptr<QOpenGLShaderProgram>, 2> blurPasses; // compute across, down; or one fragment pass
    bool computeBlur = false;
    std::array<std::unique_ptr<QOpenGLFramebufferObject>, 2> blurred;
    // Fadeout: the step per frame and the colour it fades to, each 0..1
    float fadeLength = 0.0f;
    QVector3D fadeColour;
    // Color Map: its tables, and the texture of the one drawn (made at the first drawing)
    AvsColorMapConfig colorMap;
    unsigned int mapTexture = 0;
    // Movement: the radial mesh at the effect's size
    std::unique_ptr<QOpenGLVertexArrayObject> meshArray;
    QOpenGLBuffer meshVertices {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer meshIndices {QOpenGLBuffer::IndexBuffer};
    int meshIndexCount = 0;
    // SuperScope
    AvsScopeConfig scope;
    std::unique_ptr<QOpenGLShaderProgram> program;
    // Movement: the map of source coordinates the mesh draws (`program`), redrawn each
    // frame only when the code has variables, and the passes that draw the moved picture
    // from it: plain, and antialiased once a frame asks for it
    std::unique_ptr<QOpenGLFramebufferObject> coordinates;
    bool coordinatesCurrent = false;
    // Code with variables moves the mesh's points each frame, one vertex a point
    // (`pointsProgram` reading `pointsTexture`, caught by transform feedback into rows from
    // `pointsRow` of the slot's `movedPoints` buffer, all of a slot's movements before the
    // first of them draws, with nothing rasterised), and the moved picture weighs them as the mesh
    // covers it (the renderer's cover, drawn once per size), which costs a software
    // rasteriser far less than the mesh's many small triangles each frame.
    bool interpolated = false;
    std::unique_ptr<QOpenGLShaderProgram> pointsProgram;
    std::vector<int> pointLocations;
    unsigned int pointsTexture = 0;
    int pointsRow = 0;
    int pointsRows = 0;
    unsigned int movedPoints = 0; // the slot's buffer texture
    QString movementFragment;
    std::unique_ptr<QOpenGLShaderProgram> sampleProgram;
    std::unique_ptr<QOpenGLShaderProgram> fxaaProgram;
    bool fxaaFailed = false;
    // Movement: the moved picture's passes, plain and antialiased, with the colour on the
    // second output of a framebuffer another pass draws to (made at their first use)
    std::array<std::unique_ptr<QOpenGLShaderProgram>, 2> besidePasses;
    // The list end's pass that reads the moved picture as this movement would draw it, plain
    // and antialiased, each also with its kept picture another movement's, each with the key
    // of the choices it was made for
    struct ThroughEnd {
        std::unique_ptr<QOpenGLShaderProgram> program;
        QString key;
    };
    std::array<ThroughEnd, 4> throughEnd;
    // The locations of the code's variables in `program`, looked up once
    std::vector<int> variableLocations;
    // SuperScope: its colours as the shader's array (one black without any)
    std::vector<GLint> colorValues;
    // SuperScope: the program writing its colour to a later output of a framebuffer that
    // several pictures share, and its variables' locations there; whether the run it starts
    // was drawn beside an earlier run this frame
    std::array<std::unique_ptr<QOpenGLShaderProgram>, AvsRenderer::kBesideRuns> besidePrograms;
    std::array<std::vector<int>, AvsRenderer::kBesideRuns> besideLocations;
    bool drawnBeside = false;
    std::unique_ptr<AvsScriptEngine> engine;
    int colorPos = 0;
    int frameCounter = 0;
    int overBudgetFrames = 0;
    bool statementsStopped = false;
    bool failed = false;

    bool draws() const { return record.index != avs_index::kEffectList && record.index != avs_index::kSetRenderMode
            && record.index != avs_index::kRender; }
};

AvsRenderer::AvsRenderer() = default;

AvsRenderer::~AvsRenderer()
{
    if (m_ready && QOpenGLContext::currentContext() && m_audioTexture[0]) {
        glDeleteTextures(2, m_audioTexture);
        releaseShared(m_besideScopes);
        releaseShared(m_besidePasses);
        for (MovedPoints& points : m_movedPoints)
            releaseMovedPoints(points);
        for (const auto& slot : m_slots)
            for (const auto& effect : slot)
                for (unsigned int texture : {effect->mapTexture, effect->pointsTexture})
                    if (texture)
                        glDeleteTextures(1, &texture);
    }
}

void AvsRenderer::bindClampedLinear(unsigned int texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

std::unique_ptr<QOpenGLShaderProgram> AvsRenderer::program(const QString& vertex, const QString& fragment,
    const QString& geometry, int output)
{
    auto p = std::make_unique<QOpenGLShaderProgram>();
    if (vertex.isEmpty() || fragment.isEmpty() || !p->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)
        || (!geometry.isNull() && !p->addShaderFromSourceCode(QOpenGLShader::Geometry, geometry))
        || !p->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        qCWarning(lcAvsRender) << "shader program failed:" << p->log();
        return nullptr;
    }
    // Fixed places, so one vertex array serves every variant of a movement's program.
    p->bindAttributeLocation("posAttr", 0);
    p->bindAttributeLocation("colAttr", 1);
    if (output != 0) {
        // Not in OpenGL ES: there the colour stays on the first output alone.
        using BindFragDataLocation = void(QOPENGLF_APIENTRYP)(GLuint, GLuint, const char*);
        const auto bindOutput = reinterpret_cast<BindFragDataLocation>(
            QOpenGLContext::currentContext()->getProcAddress("glBindFragDataLocation"));
        if (!bindOutput)
            return nullptr;
        bindOutput(p->programId(), GLuint(output), "fragColor");
    }
    if (!p->link()) {
        qCWarning(lcAvsRender) << "shader program failed:" << p->log();
        return nullptr;
    }
    return p;
}

std::unique_ptr<QOpenGLShaderProgram> AvsRenderer::pointsProgram(const QString& vertex)
{
    auto p = std::make_unique<QOpenGLShaderProgram>();
    if (vertex.isEmpty() || !p->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)) {
        qCWarning(lcAvsRender) << "shader program failed:" << p->log();
        return nullptr;
    }
    // The output transform feedback keeps is named before linking.
    static const char* const kCaught[] = {"movedPoint"};
    if (!p->create())
        return nullptr;
    glTransformFeedbackVaryings(p->programId(), 1, kCaught, GL_INTERLEAVED_ATTRIBS);
    if (!p->link()) {
        qCWarning(lcAvsRender) << "shader program failed:" << p->log();
        return nullptr;
    }
    return p;
}

QOpenGLShaderProgram* AvsRenderer::passVariant(const QString& fragment, const Constants& constants, const QString& define)
{
    QString key = fragment + u'#' + define;
    for (const auto& [name, value] : constants)
        key += u' ' + name + u'=' + value;
    auto found = m_variants.find(key);
    if (found == m_variants.end()) {
        QString text = shaderText(fragment);
        // The definition goes just after the version line.
        if (!define.isEmpty() && text.contains(u'\n'))
            text.insert(text.indexOf(u'\n') + 1, u"#define "_qs + define + u'\n');
        found = m_variants.emplace(key, program(shaderText(u"render.vsh"_qs), specialised(text, constants))).first;
    }
    return found->second.get();
}

template <typename MakeConstants>
QOpenGLShaderProgram* AvsRenderer::keptVariant(KeptVariant& kept, const QString& fragment, MakeConstants constants,
    const QString& define)
{
    if (!kept.looked) {
        kept.program = passVariant(fragment, constants(), define);
        kept.looked = true;
    }
    return kept.program;
}

// Codes outside the table all draw transparent black: one program serves them.
static int knownBlend(int code)
{
    return code >= -1 && code <= 11 ? code : 12;
}

QOpenGLShaderProgram& AvsRenderer::blendProgram(int code)
{
    const int known = knownBlend(code);
    QOpenGLShaderProgram* p = keptVariant(m_blendVariants[size_t(known + 1)], u"blurXY.fsh"_qs,
        [&] { return Constants {{u"blend"_qs, QString::number(known)}}; });
    return p ? *p : *m_blend;
}

AvsRenderer::Constants AvsRenderer::recolourConstants(const Effect& effect)
{
    if (effect.record.index == avs_index::kInvert)
        return {{u"invert"_qs, boolText(effect.invert)}};
    if (effect.record.index != avs_index::kColorMap)
        return {};
    const int key = effect.colorMap.key >= 0 && effect.colorMap.key <= 5 ? effect.colorMap.key : 6;
    const int blend = effect.colorMap.blend >= 0 && effect.colorMap.blend <= 9 ? effect.colorMap.blend : 10;
    return {{u"sourceChannel"_qs, QString::number(key)}, {u"mapBlend"_qs, QString::number(blend)}};
}

QOpenGLShaderProgram* AvsRenderer::throughBlendProgram(Effect& recolour, const Effect& blend)
{
    if (recolour.throughWith != &blend) {
        recolour.throughWith = &blend;
        recolour.through = {};
    }
    const int index = recolour.record.index;
    return keptVariant(recolour.through,
        index == avs_index::kColorMap ? u"colorMap.fsh"_qs : index == avs_index::kInvert ? u"invert.fsh"_qs : u"fadeout.fsh"_qs,
        [&] {
            Constants constants = recolourConstants(recolour);
            constants.emplace_back(u"blend"_qs, QString::number(knownBlend(blend.blend)));
            return constants;
        },
        u"READ_THROUGH_BLEND"_qs);
}

QOpenGLShaderProgram* AvsRenderer::fusedBlendProgram(Effect& effect, const Effect& recolour)
{
    if (effect.fusedWith != &recolour) {
        effect.fusedWith = &recolour;
        effect.fused = {};
    }
    return keptVariant(effect.fused, u"blurXY.fsh"_qs, [&] {
        Constants constants = recolourConstants(recolour);
        constants.emplace_back(u"blend"_qs, QString::number(knownBlend(effect.blend)));
        return constants;
    }, recolour.record.index == avs_index::kColorMap ? u"RECOLOUR_COLOR_MAP"_qs
        : recolour.record.index == avs_index::kInvert ? u"RECOLOUR_INVERT"_qs : u"RECOLOUR_FADEOUT"_qs);
}

bool AvsRenderer::initialize(const std::array<QByteArray, kSlots>& presets)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    const QSurfaceFormat format = context->format();
    if (format.version() < qMakePair(3, 2) && !context->isOpenGLES()) {
        qCWarning(lcAvsRender) << "OpenGL 3.2 is not available; the visuals stay black";
        return false;
    }
    initializeOpenGLFunctions();
    m_vao = std::make_unique<QOpenGLVertexArrayObject>();
    m_vao->create();
    const QString pass = shaderText(u"render.vsh"_qs);
    m_blend = program(pass, shaderText(u"blurXY.fsh"_qs));
    m_invert = program(pass, shaderText(u"invert.fsh"_qs));
    m_fadeout = program(pass, shaderText(u"fadeout.fsh"_qs));
    m_colorMap = program(pass, shaderText(u"colorMap.fsh"_qs));
    m_mix = program(pass, shaderText(u"render.fsh"_qs));
    // Without it movements draw their mesh each frame.
    m_cover = program(shaderText(u"movementCover.vsh"_qs), shaderText(u"movementCover.fsh"_qs),
        shaderText(u"movementCover.gsh"_qs));
    glGenTextures(2, m_audioTexture);
    for (unsigned int texture : m_audioTexture) {
        bindClampedLinear(texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, AvsAudioBlock::kWidth, AvsAudioBlock::kRows, 0, GL_RED,
            GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_ready = m_blend && m_invert && m_fadeout && m_colorMap && m_mix;
    if (!m_ready)
        return false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const AvsPreset preset = readAvsPreset(presets[size_t(slot)]);
        for (const AvsRecord& record : preset.effects)
            m_slots[size_t(slot)].push_back(makeEffect(preset, record));
    }
    for (unsigned int deck = 0; deck < 2; ++deck)
        updateData(int(deck), m_audio[deck]);
    return true;
}

std::unique_ptr<AvsRenderer::Effect> AvsRenderer::makeEffect(const AvsPreset& preset, const AvsRecord& record)
{
    auto effect = std::make_unique<Effect>();
    effect->record = record;
    const QByteArray& data = preset.data;
    int pos = record.payloadPosition;
    const int end = record.levelEnd;
    switch (record.index) {
    case avs_index::kBufferSave:
        effect->direction = payloadInt(data, end, pos, 1);
        effect->which = std::clamp(payloadInt(data, end, pos, 0), 0, 7);
        effect->blend = payloadInt(data, end, pos, 0);
        effect->blendValue = float(payloadInt(data, end, pos, 255)) / 255.0f;
        break;
    case avs_index::kMovement:
    case avs_index::kDynamicMovement:
        effect->scope = avsReadMovement(data, end, pos, record.index, effect->rectangular);
        effect->engine = std::make_unique<AvsScriptEngine>();
        for (const QString& name : effect->scope.uniforms)
            effect->engine->setVariable(name, 0.0);
        effect->failed = !buildMovement(*effect);
        break;
    case avs_index::kInvert:
        effect->invert = (payloadInt(data, end, pos, 0) & 0xFF) != 0;
        break;
    case avs_index::kFadeout: {
        // A payload without a length leaves the picture as it is.
        effect->fadeLength = float(std::clamp(payloadInt(data, end, pos, 0), 0, 255)) / 255.0f;
        const auto rgb = uint32_t(payloadInt(data, end, pos, 0));
        effect->fadeColour = QVector3D(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
            float(rgb & 0xFF) / 255.0f);
        break;
    }
    case avs_index::kColorMap:
        effect->colorMap = avsReadColorMap(data, end, pos);
        break;
    case avs_index::kBlur: {
        // A payload without its level takes level 0: the kernel that copies.
        const int level = payloadInt(data, end, pos, 0);
        payloadInt(data, end, pos, 0); // the round mode, unused
        static const QString kKernels[] = {u"1.0"_qs, u"0.786986042161599, 0.106506978919201"_qs,
            u"0.270682149496427, 0.216745321403708, 0.111280758478885, 0.036632845369194"_qs,
            u"0.0918112541154816, 0.0895720676085877, 0.0831768822681949, 0.0735167051789659, "
            "0.0618475914056152, 0.0495236797187922, 0.0377447349737531, 0.0273812463904135, "
            "0.0189061633179093, 0.0124253020800273"_qs};
        static constexpr int kRadii[] = {1, 2, 4, 10};
        const int k = level >= 1 && level <= 3 ? level : 0;
        effect->blurKernel = kKernels[k];
        effect->blurRadius = kRadii[k];
        effect->failed = !buildBlur(*effect);
        break;
    }
    case avs_index::kSetRenderMode:
        // A payload without its word is the word 0: off.
        effect->renderMode = AvsRenderMode::fromWord(uint32_t(payloadInt(data, end, pos, 0)));
        break;
    case avs_index::kSuperScope:
        effect->scope = avsReadSuperScope(data, end, pos, record.renderMode);
        effect->engine = std::make_unique<AvsScriptEngine>();
        for (const QString& name : effect->scope.uniforms)
            effect->engine->setVariable(name, 0.0);
        effect->failed = !buildScope(*effect);
        break;
    default:
        break;
    }
    return effect;
}

bool AvsRenderer::buildScope(Effect& effect)
{
    effect.program = scopeProgram(effect, 0);
    return effect.program != nullptr;
}

std::unique_ptr<QOpenGLShaderProgram> AvsRenderer::scopeProgram(const Effect& effect, int output)
{
    QString vertex = shaderText(u"superScope.vsh"_qs);
    // The geometry stage makes the points dots, or the thick mitred polyline.
    const bool lines = effect.scope.drawLines;
    const QString geometry = shaderText(lines ? u"superScopeLines.gsh"_qs : u"superScope.gsh"_qs);
    const QString fragment = shaderText(lines ? u"superScopeLines.fsh"_qs : u"superScope.fsh"_qs);
    if (geometry.isEmpty())
        return nullptr;
    QString uniforms;
    for (const QString& name : effect.scope.uniforms)
        uniforms += u"uniform float "_qs + name + u";"_qs;
    vertex.replace(u"UNIFORMS"_qs, uniforms);
    vertex.replace(u"NUM_COLORS"_qs, QString::number(std::max<size_t>(1, effect.scope.colors.size())));
    vertex.replace(u"SHADER_CODE"_qs, effect.scope.shaderCode);
    return program(vertex, fragment, geometry, output);
}

bool AvsRenderer::buildMovement(Effect& effect)
{
    QString uniforms;
    for (const QString& name : effect.scope.uniforms)
        uniforms += u"uniform float "_qs + name + u";"_qs;
    QString code = effect.scope.shaderCode;
    code.replace(u"$pi"_qs, u"3.14159"_qs);
    // The payload fixes the coordinate form and the blend: both become constants, and the
    // antialiased program is made when a frame first asks for it.
    const auto moving = [&](QString text) {
        text.replace(u"UNIFORMS"_qs, uniforms);
        text.replace(u"SHADER_CODE"_qs, code);
        return specialised(text, {{u"rectangularCoords"_qs, boolText(effect.rectangular)},
                                     {u"dynamic"_qs, boolText(effect.record.index == avs_index::kDynamicMovement)}});
    };
    // The mesh draws the map of source coordinates; the moved picture is drawn from it.
    effect.program = program(moving(shaderText(u"movement.vsh"_qs)), shaderText(u"movementMap.fsh"_qs));
    effect.interpolated = m_cover && !effect.scope.uniforms.isEmpty();
    if (effect.interpolated) {
        QString points = moving(shaderText(u"movementPoints.vsh"_qs));
        points.replace(u"POINTS_WIDTH"_qs, QString::number(kPointsWidth));
        effect.pointsProgram = pointsProgram(points);
        effect.interpolated = effect.pointsProgram != nullptr;
    }
    effect.movementFragment = specialised(shaderText(u"movement.fsh"_qs),
        {{u"blend"_qs, boolText(effect.scope.blend)}, {u"interpolated"_qs, boolText(effect.interpolated)}});
    effect.movementFragment.replace(u"POINTS_WIDTH"_qs, QString::number(kPointsWidth));
    effect.sampleProgram = program(shaderText(u"render.vsh"_qs),
        specialised(effect.movementFragment, {{u"fxaaEnabled"_qs, boolText(false)}}));
    return effect.program && effect.sampleProgram;
}

void AvsRenderer::buildMesh(Effect& effect)
{
    effect.meshVertices.destroy();
    effect.meshIndices.destroy();
    effect.meshIndexCount = 0;
    effect.pointsRows = 0;
    if (!effect.program || !effect.out)
        return;
    RadialConext mesh(QVector2D(float(effect.out->width()), float(effect.out->height())));
    while (mesh.expand()) {
    }
    QList<QVector4D> vertices;
    QList<unsigned int> indices;
    mesh.produceResult(vertices, indices);
    if (!effect.meshArray) {
        effect.meshArray = std::make_unique<QOpenGLVertexArrayObject>();
        effect.meshArray->create();
    }
    effect.meshArray->bind();
    effect.meshVertices.create();
    effect.meshVertices.bind();
    effect.meshVertices.allocate(vertices.constData(), int(vertices.size() * qsizetype(sizeof(QVector4D))));
    QOpenGLShaderProgram& p = *effect.program;
    p.bind();
    p.enableAttributeArray("posAttr");
    p.setAttributeBuffer("posAttr", GL_FLOAT, 0, 2, int(sizeof(QVector4D)));
    p.enableAttributeArray("colAttr");
    p.setAttributeBuffer("colAttr", GL_FLOAT, 2 * int(sizeof(float)), 2, int(sizeof(QVector4D)));
    p.release();
    effect.meshIndices.create();
    effect.meshIndices.bind();
    effect.meshIndices.allocate(indices.constData(), int(indices.size() * qsizetype(sizeof(unsigned int))));
    effect.meshArray->release();
    effect.meshVertices.release();
    effect.meshIndices.release();
    effect.meshIndexCount = int(indices.size());
    if (!effect.interpolated)
        return;
    // The points' places, one texel a point, rows of kPointsWidth.
    const int rows = std::max<int>(1, int((vertices.size() + kPointsWidth - 1) / kPointsWidth));
    vertices.resize(qsizetype(rows) * kPointsWidth);
    if (!effect.pointsTexture)
        glGenTextures(1, &effect.pointsTexture);
    glBindTexture(GL_TEXTURE_2D, effect.pointsTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kPointsWidth, rows, 0, GL_RGBA, GL_FLOAT, vertices.constData());
    glBindTexture(GL_TEXTURE_2D, 0);
    effect.pointsRows = rows;
}

void AvsRenderer::drawCover(Effect& effect)
{
    // Every movement's mesh is the one of the effects' size: its cover serves them all.
    // Pixels no triangle covers stay zero: their sources are 0, as in the mesh's own map.
    QOpenGLShaderProgram& p = *m_cover;
    p.bind();
    glDisable(GL_BLEND);
    effect.meshArray->bind();
    for (QOpenGLFramebufferObject* part : {m_corners.get(), m_weights.get()}) {
        part->bind();
        glViewport(0, 0, part->width(), part->height());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        p.setUniformValue("cornersPart", part == m_corners.get());
        glDrawElements(GL_TRIANGLES, effect.meshIndexCount, GL_UNSIGNED_INT, nullptr);
        part->release();
    }
    effect.meshArray->release();
    p.release();
    m_coverCurrent = true;
}

bool AvsRenderer::buildBlur(Effect& effect)
{
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    effect.computeBlur = effect.record.computeBlur && context && !context->isOpenGLES()
        && context->format().version() >= qMakePair(4, 3);
    const auto filled = [&](QString text) {
        text.replace(u"WARP_SIZE"_qs, u"32"_qs);
        text.replace(u"WARPS_PER_GROUP"_qs, u"4"_qs);
        text.replace(u"KERNEL_RADIUS"_qs, QString::number(effect.blurRadius));
        text.replace(u"KERNEL_VALUES"_qs, effect.blurKernel);
        text.replace(u"GROUP_SIZE"_qs, QString::number(kBlurGroupSize));
        return text;
    };
    if (!effect.computeBlur) {
        effect.blurPasses[0] = program(shaderText(u"render.vsh"_qs), filled(shaderText(u"blurPass.fsh"_qs)));
        return effect.blurPasses[0] != nullptr;
    }
    for (size_t pass = 0; pass < 2; ++pass) {
        auto p = std::make_unique<QOpenGLShaderProgram>();
        const QString source = filled(shaderText(pass == 0 ? u"blurX.csh"_qs : u"blurY.csh"_qs));
        if (source.isEmpty() || !p->addShaderFromSourceCode(QOpenGLShader::Compute, source) || !p->link()) {
            qCWarning(lcAvsRender) << "blur program failed:" << p->log();
            return false;
        }
        effect.blurPasses[pass] = std::move(p);
    }
    return true;
}

void AvsRenderer::renderBlur(Effect& effect, bool clear, QOpenGLFramebufferObject* input)
{
    if (!effect.out || !effect.blurPasses[0] || (effect.computeBlur && !effect.blurPasses[1]))
        return;
    drawIfDeferred(input);
    const QSize size = effect.out->size();
    for (auto& picture : effect.blurred) {
        if (!picture || picture->size() != size) {
            QOpenGLFramebufferObjectFormat format;
            format.setInternalTextureFormat(GL_RGBA32F);
            picture = std::make_unique<QOpenGLFramebufferObject>(size, format);
        }
    }
    // Both passes read the picture as it came: across, then down, each on its own.
    const GLuint source = (input ? input : m_black)->texture();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    if (effect.computeBlur) {
        const int writes = kBlurGroupSize + 2 - 2 * effect.blurRadius;
        for (size_t pass = 0; pass < 2; ++pass) {
            QOpenGLShaderProgram& p = *effect.blurPasses[pass];
            p.bind();
            p.setUniformValue("source", 0);
            glBindImageTexture(1, effect.blurred[pass]->texture(), 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
            const auto groups = [&](int length) { return GLuint((length + writes - 1) / writes); };
            if (pass == 0)
                glDispatchCompute(groups(size.width()), GLuint(size.height()), 1);
            else
                glDispatchCompute(GLuint(size.width()), groups(size.height()), 1);
            p.release();
        }
        glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        glBindImageTexture(1, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    } else {
        QOpenGLShaderProgram& p = *effect.blurPasses[0];
        m_vao->bind();
        p.bind();
        p.setUniformValue("source", 0);
        glDisable(GL_BLEND);
        for (size_t pass = 0; pass < 2; ++pass) {
            effect.blurred[pass]->bind();
            glViewport(0, 0, size.width(), size.height());
            p.setUniformValue("texelStep",
                pass == 0 ? QVector2D(1.0f / float(size.width()), 0.0f) : QVector2D(0.0f, 1.0f / float(size.height())));
            glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
            effect.blurred[pass]->release();
        }
        p.release();
        m_vao->release();
    }
    // The two passes added, clamped.
    QOpenGLShaderProgram& combine = blendProgram(2);
    combine.bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, effect.blurred[0]->texture());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, effect.blurred[1]->texture());
    glActiveTexture(GL_TEXTURE0);
    combine.setUniformValue("source", 0);
    combine.setUniformValue("dest", 1);
    combine.setUniformValue("blend", 2);
    combine.setUniformValue("blendVal", 0.5f);
    fullScreenPass(combine, effect.out.get(), clear, false, true);
    effect.opaque = usualBlend();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void AvsRenderer::renderMovement(Effect& effect, bool clear, QOpenGLFramebufferObject* input, bool endReadsNext,
    bool listNext)
{
    drawIfDeferred(input);
    if (std::exchange(effect.drawnBeside, false)) {
        runFrameStatements(effect);
        return;
    }
    // Left to go beside a pass that never came: drawn at its turn.
    if (m_besidePass.effect == &effect)
        m_besidePass = {};
    if (m_fxaa && effect.sampleProgram && !effect.fxaaProgram && !effect.fxaaFailed) {
        effect.fxaaProgram = program(shaderText(u"render.vsh"_qs),
            specialised(effect.movementFragment, {{u"fxaaEnabled"_qs, boolText(true)}}));
        effect.fxaaFailed = !effect.fxaaProgram;
    }
    if (effect.program && effect.sampleProgram && effect.out && effect.meshIndexCount > 0) {
        if (effect.interpolated) {
            if (!m_coverCurrent)
                drawCover(effect);
        } else if (!effect.coordinates || effect.coordinates->size() != effect.out->size()) {
            QOpenGLFramebufferObjectFormat format;
            format.setInternalTextureFormat(GL_RGBA32F);
            effect.coordinates = std::make_unique<QOpenGLFramebufferObject>(effect.out->size(), format);
            effect.coordinatesCurrent = false;
        }
        // Code without variables moves every frame alike: its map is drawn once per size.
        if (!effect.interpolated && (!effect.coordinatesCurrent || !effect.scope.uniforms.isEmpty())) {
            QOpenGLShaderProgram& p = *effect.program;
            effect.coordinates->bind();
            glViewport(0, 0, effect.coordinates->width(), effect.coordinates->height());
            glDisable(GL_BLEND);
            p.bind();
            setVariables(p, effect, effect.variableLocations);
            effect.meshArray->bind();
            glDrawElements(GL_TRIANGLES, effect.meshIndexCount, GL_UNSIGNED_INT, nullptr);
            effect.meshArray->release();
            p.release();
            effect.coordinates->release();
            effect.coordinatesCurrent = true;
        }
        // Only the list end after it reads this picture: under blending that keeps nothing of
        // the cleared picture but its black, the list end can draw it as it reads it.
        const AvsRenderMode& mode = m_renderMode;
        PendingMovement pending {&effect, input, clear, mode, clear ? 0 : 2, 0.0f};
        // Render modes 2 to 9 blend in ways of their own (see applyBlend); the others as usual.
        const bool ownBlend = mode.enabled && mode.blendMode >= 2 && mode.blendMode <= 9;
        bool leaves = !ownBlend;
        if (ownBlend && (mode.blendMode == 3 || mode.blendMode == 7)) {
            pending.underWeight = clear ? 1 : 2;
            pending.underAlpha = mode.blendMode == 3 ? 0.5f : mode.alpha;
            leaves = true;
        }
        if (leaves && endReadsNext) {
            m_movement = pending;
        } else if (leaves && listNext) {
            // What it does to its input's filters it does at its turn, as its own pass would.
            const GLuint source = (input ? input : m_black)->texture();
            if (effect.scope.subpixel)
                setFilters(source, {GL_LINEAR, GL_LINEAR});
            pending.filters = filtersOf(source);
            m_keptMovements.push_back({pending, false});
        } else {
            QOpenGLShaderProgram& p = m_fxaa && effect.fxaaProgram ? *effect.fxaaProgram : *effect.sampleProgram;
            drawMoved(effect, p, input, [&] { fullScreenPass(p, effect.out.get(), clear); });
        }
    }
    runFrameStatements(effect);
}

void AvsRenderer::bindMovedPoints(QOpenGLShaderProgram& p, const Effect& effect, bool bind, const char* rowName)
{
    // A movement with variables reads its moved points through each pixel's triangle corners
    // and weights (units 2 to 4), from its own row of points on.
    const std::pair<int, GLuint> parts[] = {{2, m_corners->texture()}, {3, m_weights->texture()}};
    for (const auto& [unit, texture] : parts) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, bind ? texture : 0);
    }
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_BUFFER, bind ? effect.movedPoints : 0);
    if (bind) {
        p.setUniformValue("corners", 2);
        p.setUniformValue("weights", 3);
        p.setUniformValue("movedPoints", 4);
        p.setUniformValue(rowName, effect.pointsRow);
    }
}

void AvsRenderer::applyMovedSampling(const Effect& effect)
{
    if (effect.scope.wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    if (effect.scope.subpixel) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
}

void AvsRenderer::clampMovedEdges(const Effect& effect, unsigned int texture)
{
    if (!effect.scope.wrap)
        return;
    // The picture's texture is shared with the effects after this one.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

template <typename Draw>
void AvsRenderer::drawMoved(Effect& effect, QOpenGLShaderProgram& p, QOpenGLFramebufferObject* input, Draw draw)
{
    p.bind();
    if (effect.interpolated) {
        bindMovedPoints(p, effect, true, "pointsRow");
    } else {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, effect.coordinates->texture());
        p.setUniformValue("coordinates", 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, (input ? input : m_black)->texture());
    p.setUniformValue("tex", 0);
    const QSize texels = input ? input->size() : m_black->size();
    p.setUniformValue("avsRenderSize", QVector2D(float(texels.width()), float(texels.height())));
    applyMovedSampling(effect);
    draw();
    clampMovedEdges(effect, (input ? input : m_black)->texture());
    if (effect.interpolated) {
        glActiveTexture(GL_TEXTURE4);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    for (int unit = effect.interpolated ? 3 : 1; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void AvsRenderer::drawPendingMovement()
{
    drawMovement(std::exchange(m_movement, {}));
}

void AvsRenderer::drawMovement(const PendingMovement& pending)
{
    if (!pending.effect)
        return;
    Effect& effect = *pending.effect;
    QOpenGLShaderProgram& p = m_fxaa && effect.fxaaProgram ? *effect.fxaaProgram : *effect.sampleProgram;
    // Drawn under the blending, and reading through the filters, in force when the
    // movement's turn came.
    const AvsRenderMode mode = std::exchange(m_renderMode, pending.mode);
    const GLuint source = (pending.input ? pending.input : m_black)->texture();
    const std::array<GLint, 2> filters = pending.filters[0] ? filtersOf(source) : std::array<GLint, 2> {};
    if (pending.filters[0])
        setFilters(source, pending.filters);
    drawMoved(effect, p, pending.input, [&] { fullScreenPass(p, effect.out.get(), pending.clear); });
    if (pending.filters[0])
        setFilters(source, filters);
    m_renderMode = mode;
}

void AvsRenderer::sampling(unsigned int texture, GLint* values, size_t count, bool set)
{
    static constexpr std::array<GLenum, 4> kNames {
        GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (size_t k = 0; k < std::min(count, kNames.size()); ++k) {
        if (set)
            glTexParameteri(GL_TEXTURE_2D, kNames[k], values[k]);
        else
            glGetTexParameteriv(GL_TEXTURE_2D, kNames[k], &values[k]);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

std::array<GLint, 2> AvsRenderer::filtersOf(unsigned int texture)
{
    std::array<GLint, 2> filters {};
    sampling(texture, filters.data(), filters.size(), false);
    return filters;
}

void AvsRenderer::setFilters(unsigned int texture, std::array<GLint, 2> filters)
{
    sampling(texture, filters.data(), filters.size(), true);
}

QOpenGLShaderProgram* AvsRenderer::movementThroughEnd(Effect& movement, const Effect& end, const PendingMovement* moved)
{
    const PendingMovement& pending = m_movement;
    const int code = knownBlend(end.blend);
    QString key = QString::number(code) + u' ' + QString::number(pending.underWeight) + u' '
        + QString::number(double(pending.underAlpha), 'g', 9);
    Constants keptConstants;
    if (moved) {
        const Effect& other = *moved->effect;
        keptConstants = {{u"keptBlend"_qs, boolText(other.scope.blend)},
            {u"keptInterpolated"_qs, boolText(other.interpolated)},
            {u"keptUnderWeight"_qs, QString::number(moved->underWeight)},
            {u"keptUnderAlpha"_qs, QString::number(double(moved->underAlpha), 'g', 9)}};
        for (const auto& [name, value] : keptConstants)
            key += u' ' + value;
    }
    Effect::ThroughEnd& kept = movement.throughEnd[(m_fxaa ? 1 : 0) + (moved ? 2 : 0)];
    if (kept.key != key) {
        kept.key = key;
        QString text = movement.movementFragment;
        text.insert(text.indexOf(u'\n') + 1,
            moved ? u"#define THROUGH_LIST_END\n#define KEPT_MOVED\n"_qs : u"#define THROUGH_LIST_END\n"_qs);
        // The blend codes under names of their own: "blend" is the movement's.
        QString codes = shaderText(u"blendCode.glsl"_qs);
        codes.replace(QRegularExpression(u"\\bblend\\b"_qs), u"listEndBlend"_qs);
        codes.replace(QRegularExpression(u"\\bblended\\b"_qs), u"listEndBlended"_qs);
        text.replace(u"LIST_END_BLEND"_qs, codes);
        Constants constants {{u"fxaaEnabled"_qs, boolText(m_fxaa)}, {u"listEndBlend"_qs, QString::number(code)},
            {u"underWeight"_qs, QString::number(pending.underWeight)},
            {u"underAlpha"_qs, QString::number(double(pending.underAlpha), 'g', 9)}};
        constants.insert(constants.end(), keptConstants.begin(), keptConstants.end());
        kept.program = codes.isEmpty() ? nullptr : program(shaderText(u"render.vsh"_qs), specialised(text, constants));
    }
    return kept.program.get();
}

void AvsRenderer::setVariables(QOpenGLShaderProgram& p, Effect& effect, std::vector<int>& locations)
{
    const QStringList& names = effect.scope.uniforms;
    if (locations.size() != size_t(names.size())) {
        locations.clear();
        for (const QString& name : names)
            locations.push_back(p.uniformLocation(name));
    }
    for (qsizetype k = 0; k < names.size(); ++k)
        p.setUniformValue(locations[size_t(k)], float(effect.engine->variable(names[k])));
}

void AvsRenderer::runFrameStatements(Effect& effect)
{
    if (!effect.engine || effect.statementsStopped)
        return;
    const bool inBudget = avsRunStatements(effect.scope.frameStatements, *effect.engine, m_audio[size_t(m_currentDeck)]);
    effect.overBudgetFrames = inBudget ? 0 : effect.overBudgetFrames + 1;
    if (effect.overBudgetFrames >= 3) {
        effect.statementsStopped = true;
        qCWarning(lcAvsRender) << "an effect's statements ran out of time on three frames; they stop";
    }
}

void AvsRenderer::resize(QSize physical, int divisor)
{
    m_divisor = std::max(1, divisor);
    m_size = physical;
    // Its pictures are made again: texture names may come back for other pictures.
    releaseShared(m_besideScopes);
    releaseShared(m_besidePasses);
    for (auto& slot : m_slots)
        for (auto& effect : slot)
            sizeEffect(*effect);
    // Each slot's movements with variables move their points into rows of one buffer.
    m_corners.reset();
    m_weights.reset();
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        int rows = 0;
        for (auto& effect : m_slots[slot])
            if (effect->interpolated && effect->pointsRows > 0) {
                effect->pointsRow = rows;
                rows += effect->pointsRows;
            }
        MovedPoints& points = m_movedPoints[slot];
        releaseMovedPoints(points);
        if (rows == 0)
            continue;
        glGenBuffers(1, &points.buffer);
        glBindBuffer(GL_TEXTURE_BUFFER, points.buffer);
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(rows) * kPointsWidth * 4 * GLsizeiptr(sizeof(float)), nullptr,
            GL_STREAM_COPY);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        glGenTextures(1, &points.texture);
        glBindTexture(GL_TEXTURE_BUFFER, points.texture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, points.buffer);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        for (auto& effect : m_slots[slot])
            effect->movedPoints = effect->interpolated && effect->pointsRows > 0 ? points.texture : 0;
        if (!m_corners) {
            QOpenGLFramebufferObjectFormat format;
            format.setInternalTextureFormat(GL_RGBA32F);
            m_corners = std::make_unique<QOpenGLFramebufferObject>(effectSize(), format);
            m_weights = std::make_unique<QOpenGLFramebufferObject>(effectSize(), format);
            m_coverCurrent = false;
        }
    }
    const QSize small(std::max(1, m_size.width() / m_divisor), std::max(1, m_size.height() / m_divisor));
    m_blackOwned = std::make_unique<QOpenGLFramebufferObject>(small);
    m_blackOwned->bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m_blackOwned->release();
    m_black = m_blackOwned.get();
}

void AvsRenderer::sizeEffect(Effect& effect)
{
    effect.out.reset();
    if (!effect.draws() || !m_ready)
        return;
    // Nothing tests depth or stencil: colour alone.
    effect.out = std::make_unique<QOpenGLFramebufferObject>(effectSize());
    effect.out->bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    effect.out->release();
    if (effect.record.index == avs_index::kMovement || effect.record.index == avs_index::kDynamicMovement)
        buildMesh(effect);
}

std::vector<int> AvsRenderer::slotIndexes(int slot) const
{
    std::vector<int> out;
    if (slot >= 0 && slot < kSlots)
        for (const auto& e : m_slots[size_t(slot)])
            out.push_back(e->record.index);
    return out;
}

void AvsRenderer::updateData(int deck, const AvsAudioBlock& block)
{
    if (deck < 0 || deck > 1)
        return;
    m_audio[size_t(deck)] = block;
    if (!m_ready)
        return;
    glBindTexture(GL_TEXTURE_2D, m_audioTexture[deck]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, AvsAudioBlock::kWidth, AvsAudioBlock::kRows, GL_RED, GL_UNSIGNED_BYTE,
        block.bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

void AvsRenderer::updateBeat(int deck, const AvsAudioBlock& block)
{
    if (deck < 0 || deck > 1)
        return;
    m_audio[size_t(deck)] = block;
    // Both decks may show one slot: its effects' beat code runs for each deck's beats.
    for (auto& slot : m_slots)
        for (auto& effect : slot)
            if (effect->engine && !effect->statementsStopped)
                avsRunStatements(effect->scope.beatStatements, *effect->engine, block);
}

void AvsRenderer::clearBeforeReading()
{
    // A software rasteriser ends its batch of drawing when a draw reads a picture that an
    // earlier batch still draws: after a clear, that batch would hold the clear alone and the
    // pass would be a second one. A draw that rasterises nothing hands it the bound program's
    // pictures first, so the clear and the pass that reads them are drawn as one batch.
    glEnable(GL_RASTERIZER_DISCARD);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
    glDisable(GL_RASTERIZER_DISCARD);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void AvsRenderer::fullScreenPass(QOpenGLShaderProgram& p, QOpenGLFramebufferObject* out, bool clear,
    bool keepPrevious, bool opaque)
{
    // A pass left to go beside the next one draws into its own output of one framebuffer.
    const bool beside = m_besidePass.effect && out && out != m_besidePass.effect->out.get()
        && out != m_besidePass.input && out->size() == m_besidePass.effect->out->size()
        && bindShared(m_besidePasses, {out->texture(), m_besidePass.effect->out->texture()});
    if (beside)
        glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    else if (out)
        out->bind();
    glViewport(0, 0, out ? out->width() : m_size.width(), out ? out->height() : m_size.height());
    m_vao->bind();
    p.bind();
    // Source alpha over what is there with alpha 1 keeps nothing of it: clearing first would
    // change no pixel.
    if (clear && !(opaque && usualBlend()))
        clearBeforeReading();
    if (keepPrevious) {
        // A list that does not clear keeps 90 % of its last picture under the new one.
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendColor(0, 0, 0, 0.9f);
        glBlendFunc(GL_SRC_ALPHA, GL_CONSTANT_ALPHA);
    } else if (opaque && usualBlend()) {
        // Source alpha 1 over what is there is the source itself: the rasteriser needs
        // neither the old picture nor the blend arithmetic.
        glDisable(GL_BLEND);
    } else {
        applyBlend(clear);
    }
    glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
    if (beside)
        drawBesidePass();
    glDisable(GL_BLEND);
    p.release();
    m_vao->release();
    if (out)
        out->release();
}

void AvsRenderer::renderBlend(Effect& effect, bool clear, QOpenGLFramebufferObject* input)
{
    if (!m_blend)
        return;
    const bool keepPrevious = effect.record.index == avs_index::kEnd && !clear;
    const bool usualBlend = this->usualBlend();
    // Code 0 passes the picture on, code -1 the kept one: under the usual blending an opaque
    // one comes out as it went in, so it is handed on as it stands.
    const bool copiesOpaque = (effect.blend == 0 && effect.inputOpaque) || (effect.blend == -1 && effect.savedOpaque);
    const bool writesOpaque = opaqueBlend(effect.blend, effect.inputOpaque, effect.savedOpaque);
    effect.opaque = usualBlend && writesOpaque;
    // A moved picture left for this pass is drawn as the pass reads it.
    if (m_movement.effect) {
        const bool drawsPass = keepPrevious || !usualBlend || !copiesOpaque;
        const bool throughInput = drawsPass && effect.record.index == avs_index::kEnd
            && input == m_movement.effect->out.get();
        // A kept picture that another movement left undrawn for this pass is drawn here too.
        KeptMovement* kept = throughInput ? keptMovementOf(effect.saved, m_movement) : nullptr;
        QOpenGLShaderProgram* through = nullptr;
        if (kept)
            through = movementThroughEnd(*m_movement.effect, effect, &kept->movement);
        if (!through) {
            kept = nullptr;
            through = throughInput ? movementThroughEnd(*m_movement.effect, effect, nullptr) : nullptr;
        }
        if (!through) {
            drawPendingMovement();
        } else {
            const PendingMovement moved = std::exchange(m_movement, {});
            if (effect.direction == 2 || effect.direction == 3)
                effect.direction = 5 - effect.direction;
            if (kept) {
                kept->consumed = true;
                bindKeptMovement(*through, *kept, true);
            } else {
                drawIfDeferred(effect.saved);
            }
            through->bind();
            glActiveTexture(GL_TEXTURE5);
            glBindTexture(GL_TEXTURE_2D, (effect.saved ? effect.saved : m_black)->texture());
            through->setUniformValue("dest", 5);
            through->setUniformValue("blendVal", effect.blendValue);
            through->setUniformValue("storeScale", 255.0f / 256.0f);
            drawMoved(*moved.effect, *through, moved.input,
                [&] { fullScreenPass(*through, effect.out.get(), clear, keepPrevious, writesOpaque); });
            if (kept)
                bindKeptMovement(*through, *kept, false);
            glActiveTexture(GL_TEXTURE5);
            glBindTexture(GL_TEXTURE_2D, 0);
            glActiveTexture(GL_TEXTURE0);
            return;
        }
    }
    // A recolouring left for this pass to read is done as the incoming picture is read.
    Effect* recolour = m_pending.effect;
    QOpenGLShaderProgram* fused = nullptr;
    if (recolour && input && input == recolour->out.get() && effect.saved != input
        && !(!keepPrevious && usualBlend && copiesOpaque))
        fused = fusedBlendProgram(effect, *recolour);
    if (!fused)
        drawPendingRecolour();
    if (effect.direction == 2 || effect.direction == 3)
        effect.direction = 5 - effect.direction;
    if (!keepPrevious && usualBlend && copiesOpaque) {
        QOpenGLFramebufferObject* copied = effect.blend == 0 ? input : effect.saved;
        effect.shown = copied ? copied : m_black;
        return;
    }
    // An opaque blend of its own is drawn once something reads its picture; a recolouring
    // reading it does the blend as it reads.
    if (!fused && !keepPrevious && effect.opaque) {
        m_deferred.push_back({&effect, input, clear, false});
        return;
    }
    drawBlendPass(effect, clear, input, keepPrevious, writesOpaque, fused ? recolour : nullptr, fused);
}

void AvsRenderer::drawBlendPass(Effect& effect, bool clear, QOpenGLFramebufferObject* input, bool keepPrevious,
    bool writesOpaque, Effect* recolour, QOpenGLShaderProgram* fused)
{
    if (fused) {
        input = m_pending.input;
        m_pending = {};
    }
    drawIfDeferred(input);
    drawIfDeferred(effect.saved);
    QOpenGLShaderProgram& p = fused ? *fused : blendProgram(effect.blend);
    p.bind();
    if (fused) {
        setRecolourUniforms(p, *recolour, 2);
        p.setUniformValue("storeScale", 255.0f / 256.0f);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, (input ? input : m_black)->texture());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, (effect.saved ? effect.saved : m_black)->texture());
    glActiveTexture(GL_TEXTURE0);
    p.setUniformValue("source", 0);
    p.setUniformValue("dest", 1);
    p.setUniformValue("blend", effect.blend);
    p.setUniformValue("blendVal", effect.blendValue);
    fullScreenPass(p, effect.out.get(), clear, keepPrevious, writesOpaque);
    if (fused) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

AvsRenderer::KeptMovement* AvsRenderer::keptMovementOf(QOpenGLFramebufferObject* picture, const PendingMovement& through)
{
    const auto found = std::find_if(m_keptMovements.begin(), m_keptMovements.end(),
        [&](const KeptMovement& k) { return picture && !k.consumed && k.movement.effect->out.get() == picture; });
    if (found == m_keptMovements.end())
        return nullptr;
    // Both read through their own texture settings: one texture cannot serve both ways.
    const Effect& a = *found->movement.effect;
    const Effect& b = *through.effect;
    QOpenGLFramebufferObject* input = through.input ? through.input : m_black;
    const bool sameInput = (found->movement.input ? found->movement.input : m_black) == input;
    const std::array<GLint, 2> throughFilters
        = b.scope.subpixel ? std::array<GLint, 2> {GL_LINEAR, GL_LINEAR} : filtersOf(input->texture());
    if (sameInput && (a.scope.wrap != b.scope.wrap || found->movement.filters != throughFilters))
        return nullptr;
    found->sharesInput = sameInput;
    return &*found;
}

void AvsRenderer::bindKeptMovement(QOpenGLShaderProgram& p, KeptMovement& keptMovement, bool bind)
{
    const PendingMovement& kept = keptMovement.movement;
    const Effect& effect = *kept.effect;
    QOpenGLFramebufferObject* picture = kept.input ? kept.input : m_black;
    p.bind();
    if (effect.interpolated) {
        bindMovedPoints(p, effect, bind, "keptPointsRow");
    } else {
        glActiveTexture(GL_TEXTURE7);
        glBindTexture(GL_TEXTURE_2D, bind ? effect.coordinates->texture() : 0);
        if (bind)
            p.setUniformValue("keptCoordinates", 7);
    }
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, picture->texture());
    if (bind) {
        p.setUniformValue("keptTex", 6);
        p.setUniformValue("keptRenderSize", QVector2D(float(picture->width()), float(picture->height())));
        if (effect.scope.wrap) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        keptMovement.restore = filtersOf(picture->texture());
        setFilters(picture->texture(), kept.filters);
    } else {
        if (!keptMovement.sharesInput)
            setFilters(picture->texture(), keptMovement.restore);
        clampMovedEdges(effect, picture->texture());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

void AvsRenderer::drawIfDeferred(QOpenGLFramebufferObject* picture)
{
    // A moved picture left for a list end is drawn now that something else reads it.
    const auto kept = std::find_if(m_keptMovements.begin(), m_keptMovements.end(),
        [&](const KeptMovement& k) { return picture && k.movement.effect->out.get() == picture; });
    if (kept != m_keptMovements.end()) {
        const PendingMovement movement = kept->movement;
        m_keptMovements.erase(kept);
        drawMovement(movement);
        return;
    }
    const auto found = std::find_if(m_deferred.begin(), m_deferred.end(),
        [&](const DeferredBlend& d) { return picture && d.effect->out.get() == picture; });
    if (found == m_deferred.end())
        return;
    const DeferredBlend deferred = *found;
    m_deferred.erase(found);
    // It was put off under the usual blending, whatever mode is in force now.
    const AvsRenderMode mode = std::exchange(m_renderMode, {});
    drawBlendPass(*deferred.effect, deferred.clear, deferred.input, false, true, nullptr, nullptr);
    m_renderMode = mode;
}

// Invert and fade-out write alpha 1; the colour map does where its blend keeps the map's.
static bool recolourWritesOpaque(int index, int mapBlend)
{
    return index != avs_index::kColorMap || mapBlend == 0 || mapBlend == 1 || mapBlend == 2 || mapBlend == 5
        || mapBlend == 6 || mapBlend == 8;
}

void AvsRenderer::setRecolourUniforms(QOpenGLShaderProgram& program, Effect& effect, int mapUnit)
{
    if (effect.record.index == avs_index::kInvert) {
        program.setUniformValue("invert", effect.invert);
    } else if (effect.record.index == avs_index::kColorMap) {
        glActiveTexture(GLenum(GL_TEXTURE0 + mapUnit));
        if (!effect.mapTexture) {
            // The first map's gradient, as bytes red, green, blue, alpha of each entry.
            std::array<uint8_t, 256 * 4> texels {};
            const AvsColorTable& table = effect.colorMap.tables.front();
            for (size_t x = 0; x < table.size(); ++x) {
                texels[4 * x] = uint8_t(table[x] >> 16);
                texels[4 * x + 1] = uint8_t(table[x] >> 8);
                texels[4 * x + 2] = uint8_t(table[x]);
                texels[4 * x + 3] = uint8_t(table[x] >> 24);
            }
            glGenTextures(1, &effect.mapTexture);
            bindClampedLinear(effect.mapTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        glBindTexture(GL_TEXTURE_2D, effect.mapTexture);
        glActiveTexture(GL_TEXTURE0);
        program.setUniformValue("map", mapUnit);
        program.setUniformValue("sourceChannel", effect.colorMap.key);
        program.setUniformValue("mapBlend", effect.colorMap.blend);
        program.setUniformValue("mapBlendVal", effect.colorMap.blendValue);
    } else {
        program.setUniformValue("fadelen", effect.fadeLength);
        program.setUniformValue("color", effect.fadeColour);
    }
}

void AvsRenderer::recolour(QOpenGLShaderProgram& program, Effect& effect, bool clear, QOpenGLFramebufferObject* input,
    bool blendsNext)
{
    // The others keep the picture's alpha, or mix it with the map's 1.
    const int mapBlend = effect.colorMap.blend;
    const bool keepsInput = mapBlend == 3 || mapBlend == 4 || mapBlend == 7 || mapBlend == 9;
    const bool opaque = recolourWritesOpaque(effect.record.index, mapBlend);
    effect.opaque = (opaque || (keepsInput && effect.inputOpaque)) && usualBlend();
    // An opaque recolouring that only the blend after it reads is left for that blend to do
    // as it reads the picture: one pass fewer, the same bytes.
    if (blendsNext && effect.opaque) {
        m_pending = {&effect, &program, input, clear};
        return;
    }
    renderRecolour(program, effect, clear, input);
}

void AvsRenderer::drawPendingRecolour()
{
    const PendingRecolour pending = std::exchange(m_pending, {});
    if (pending.effect)
        renderRecolour(*pending.program, *pending.effect, pending.clear, pending.input);
}

void AvsRenderer::renderRecolour(QOpenGLShaderProgram& program, Effect& effect, bool clear,
    QOpenGLFramebufferObject* input)
{
    // A blend put off until its picture is read is done here as the picture is read.
    const auto found = std::find_if(m_deferred.begin(), m_deferred.end(),
        [&](const DeferredBlend& d) { return input && d.effect->out.get() == input; });
    QOpenGLShaderProgram* through = found != m_deferred.end() ? throughBlendProgram(effect, *found->effect) : nullptr;
    if (!through)
        drawIfDeferred(input);
    QOpenGLShaderProgram& p = through ? *through : program;
    if (through) {
        found->consumed = true;
        Effect& blend = *found->effect;
        input = found->input;
        drawIfDeferred(input);
        drawIfDeferred(blend.saved);
        p.bind();
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, (blend.saved ? blend.saved : m_black)->texture());
        p.setUniformValue("dest", 2);
        p.setUniformValue("blend", blend.blend);
        p.setUniformValue("blendVal", blend.blendValue);
        p.setUniformValue("storeScale", 255.0f / 256.0f);
    }
    p.bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, (input ? input : m_black)->texture());
    p.setUniformValue("tex", 0);
    setRecolourUniforms(p, effect, 1);
    fullScreenPass(p, effect.out.get(), clear, false, recolourWritesOpaque(effect.record.index, effect.colorMap.blend));
    if (through) {
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (effect.mapTexture) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
}

void AvsRenderer::applyBlend(bool clear)
{
    glEnable(GL_BLEND);
    const AvsRenderMode& m = m_renderMode;
    const GLenum over = clear ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO;
    if (!m.enabled || m.blendMode == 0) {
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, over);
        return;
    }
    GLenum equation = GL_FUNC_ADD;
    GLenum source = GL_SRC_ALPHA;
    GLenum destination = over;
    switch (m.blendMode) {
    case 2: equation = GL_MAX; break;
    case 3:
        destination = clear ? GL_CONSTANT_ALPHA : GL_ZERO;
        glBlendColor(0, 0, 0, 0.5f);
        break;
    case 4: equation = GL_FUNC_SUBTRACT; break;
    case 5: equation = GL_FUNC_REVERSE_SUBTRACT; break;
    case 6:
        source = GL_DST_COLOR;
        destination = GL_ZERO;
        break;
    case 7:
        destination = clear ? GL_CONSTANT_ALPHA : GL_ZERO;
        glBlendColor(0, 0, 0, m.alpha);
        break;
    case 8: source = GL_ONE_MINUS_DST_COLOR; break;
    case 9: equation = GL_MIN; break;
    default: break;
    }
    glBlendEquation(equation);
    glBlendFunc(source, destination);
}

void AvsRenderer::renderScope(Effect& effect, bool clear)
{
    const AvsScopeConfig& scope = effect.scope;
    if (!std::exchange(effect.drawnBeside, false))
        drawScope(effect, clear, 0);
    runFrameStatements(effect);
    const int cycle = int(scope.colors.size()) * 64;
    effect.colorPos = cycle > 0 ? (effect.colorPos + 1) % cycle : 0;
    ++effect.frameCounter;
}

void AvsRenderer::drawScope(Effect& effect, bool clear, int output)
{
    const AvsScopeConfig& scope = effect.scope;
    const int n = scope.pointCount;
    if (effect.program && effect.out && n > 0) {
        QOpenGLShaderProgram& p = output > 0 ? *effect.besidePrograms[size_t(output - 1)] : *effect.program;
        m_vao->bind();
        p.bind();
        p.setUniformValue("colorPos", effect.colorPos);
        if (effect.colorValues.empty()) {
            // Without colours the shader has one, black.
            effect.colorValues.assign(scope.colors.begin(), scope.colors.end());
            if (effect.colorValues.empty())
                effect.colorValues.push_back(0);
        }
        p.setUniformValueArray("colors", effect.colorValues.data(), int(effect.colorValues.size()));
        p.setUniformValue("pointsCount", n);
        p.setUniformValue("drawLines", scope.drawLines);
        p.setUniformValue("initState", scope.initState);
        p.setUniformValue("sampleV", scope.sampleV);
        // Every scope of a run draws into the first one's picture; all pictures of a deck have one size.
        p.setUniformValue("avsRenderSize", QVector2D(float(effect.out->width()), float(effect.out->height())));
        p.setUniformValue("miterLimit", scope.miterLimit);
        p.setUniformValue("sizeInPixels", scope.sizeInPixels);
        p.setUniformValue("avsPixelParticles", scope.avsPixelParticles);
        p.setUniformValue("alphaCutoffThreshold", scope.alphaCutoffThreshold);
        p.setUniformValue("smoothAlphaRange", scope.smoothAlphaRange);
        p.setUniformValue("zeroAlphaDiscard", scope.zeroAlphaDiscard);
        p.setUniformValue("lineModeAllowAlpha", scope.lineModeAllowAlpha);
        p.setUniformValue("randSeed", effect.frameCounter & 0xFF);
        setVariables(p, effect, output > 0 ? effect.besideLocations[size_t(output - 1)] : effect.variableLocations);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_audioTexture[m_currentDeck]);
        p.setUniformValue("tex", 0);
        applyBlend(clear);
        // No vertex buffers: the shader computes each point from its number. The polyline's
        // first and last points come twice, as the neighbours of its end segments.
        if (scope.drawLines)
            glDrawArrays(GL_LINE_STRIP_ADJACENCY, 0, n + 2);
        else
            glDrawArrays(GL_POINTS, 0, n);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        p.release();
        m_vao->release();
    }
}

std::vector<AvsRenderer::BesideRun> AvsRenderer::besideRuns(size_t host, const AvsFrameState& state, size_t openLists)
{
    // A run of scopes that starts a list clearing its picture reads no picture: drawn with the
    // run `host` starts, it comes out as at its own turn, whose scope code runs after it
    // draws, as always. The loop's bookkeeping is followed here: which render mode is in
    // force, and whether the effect before a scope was a scope (which makes it go on drawing
    // into that picture).
    std::vector<BesideRun> runs;
    const auto& effects = m_slots[m_slotDrawn];
    const auto enabled = [&](size_t k) { return state.enabledEffects.contains(effects[k]->record.index); };
    // Effects that draw and so end a run of scopes when they are enabled.
    const auto endsRun = [&](size_t k, int depth) {
        const Effect& e = *effects[k];
        switch (e.record.index) {
        case avs_index::kEnd: return depth > 0;
        case avs_index::kBufferSave:
        case avs_index::kInvert:
        case avs_index::kFadeout:
        case avs_index::kBlur:
        case avs_index::kMovement:
        case avs_index::kDynamicMovement: return enabled(k);
        case avs_index::kColorMap: return enabled(k) && !e.colorMap.tables.empty();
        default: return false;
        }
    };
    AvsRenderMode mode = m_renderMode;
    int depth = int(openLists);
    bool afterScope = true;
    for (size_t k = host + 1; k < effects.size() && runs.size() < size_t(kBesideRuns); ++k) {
        const Effect& e = *effects[k];
        const int x = e.record.index;
        if (x == avs_index::kSuperScope) {
            afterScope = afterScope || enabled(k);
            continue;
        }
        if (x == avs_index::kSetRenderMode) {
            if (enabled(k))
                mode = e.renderMode;
            continue;
        }
        if (endsRun(k, depth))
            afterScope = false;
        if (x == avs_index::kEnd && depth > 0) {
            --depth;
            mode = {};
            continue;
        }
        if (x != avs_index::kEffectList)
            continue;
        ++depth;
        if (afterScope || !e.record.clear || k + 1 >= effects.size() || !effects[k + 1]->out)
            continue;
        size_t end = k + 1;
        while (end < effects.size() && effects[end]->record.index == avs_index::kSuperScope)
            ++end;
        // The loop's run must stop where this one does.
        if (end == k + 1 || end >= effects.size() || !endsRun(end, depth) || !enabled(k + 1))
            continue;
        const int output = int(runs.size()) + 1;
        bool built = true;
        for (size_t s = k + 1; s < end && built; ++s) {
            Effect& scope = *effects[s];
            auto& program = scope.besidePrograms[size_t(output - 1)];
            if (!program && scope.program)
                program = scopeProgram(scope, output);
            built = !scope.program || program;
        }
        if (built)
            runs.push_back({k + 1, end, mode});
    }
    return runs;
}

bool AvsRenderer::bindBeside(Effect& host, const std::vector<BesideRun>& runs)
{
    const auto& effects = m_slots[m_slotDrawn];
    std::vector<GLuint> textures {host.out->texture()};
    for (const BesideRun& run : runs)
        textures.push_back(effects[run.first]->out->texture());
    return bindShared(m_besideScopes, textures);
}

bool AvsRenderer::bindShared(SharedFramebuffer& shared, const std::vector<unsigned int>& textures)
{
    if (!shared.id)
        glGenFramebuffers(1, &shared.id);
    glBindFramebuffer(GL_FRAMEBUFFER, shared.id);
    if (textures != shared.textures) {
        std::vector<GLenum> buffers;
        for (size_t k = 0; k < size_t(kBesideRuns) + 1; ++k) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_TEXTURE_2D,
                k < textures.size() ? textures[k] : 0, 0);
            if (k < textures.size())
                buffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + k));
        }
        glDrawBuffers(GLsizei(buffers.size()), buffers.data());
        shared.textures = textures;
        shared.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    return shared.complete;
}

void AvsRenderer::releaseShared(SharedFramebuffer& shared)
{
    if (shared.id)
        glDeleteFramebuffers(1, &shared.id);
    shared = {};
}

void AvsRenderer::armBesidePass(const BesideRun& run)
{
    // The movement right after a run drawn beside reads that run's picture alone; drawn as
    // its own pass with a fixed map, under the run's blending over its cleared picture, it
    // can go beside the next pass drawn.
    const auto& effects = m_slots[m_slotDrawn];
    if (m_besidePass.effect || run.end >= effects.size())
        return;
    Effect& e = *effects[run.end];
    const int x = e.record.index;
    const int next = run.end + 1 < effects.size() ? effects[run.end + 1]->record.index : avs_index::kRender;
    if ((x != avs_index::kMovement && x != avs_index::kDynamicMovement) || e.interpolated
        || !e.scope.uniforms.isEmpty() || !e.program || !e.sampleProgram || !e.out || e.meshIndexCount <= 0
        || !e.coordinates || !e.coordinatesCurrent || e.coordinates->size() != e.out->size()
        || next == avs_index::kEnd || next == avs_index::kEffectList)
        return;
    auto& program = e.besidePasses[m_fxaa ? 1 : 0];
    if (!program)
        program = this->program(shaderText(u"render.vsh"_qs),
            specialised(e.movementFragment, {{u"fxaaEnabled"_qs, boolText(m_fxaa)}}), {}, 1);
    if (program)
        m_besidePass = {&e, effects[run.first]->out.get(), run.mode};
}

void AvsRenderer::drawBesidePass()
{
    // Units of its own, so the pass beside it keeps its textures.
    constexpr int kInput = 8;
    constexpr int kCoordinates = 9;
    const BesidePass pass = std::exchange(m_besidePass, {});
    Effect& effect = *pass.effect;
    QOpenGLShaderProgram& p = *effect.besidePasses[m_fxaa ? 1 : 0];
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, 1, std::array<GLfloat, 4> {0, 0, 0, 1}.data());
    p.bind();
    glActiveTexture(GL_TEXTURE0 + kCoordinates);
    glBindTexture(GL_TEXTURE_2D, effect.coordinates->texture());
    p.setUniformValue("coordinates", kCoordinates);
    glActiveTexture(GL_TEXTURE0 + kInput);
    glBindTexture(GL_TEXTURE_2D, pass.input->texture());
    p.setUniformValue("tex", kInput);
    p.setUniformValue("avsRenderSize", QVector2D(float(pass.input->width()), float(pass.input->height())));
    applyMovedSampling(effect);
    const AvsRenderMode mode = std::exchange(m_renderMode, pass.mode);
    applyBlend(true);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
    m_renderMode = mode;
    clampMovedEdges(effect, pass.input->texture());
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0 + kCoordinates);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GLenum(active));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    effect.drawnBeside = true;
}

void AvsRenderer::drawBeside(Effect& host, bool clear, const std::vector<BesideRun>& runs)
{
    const auto& effects = m_slots[m_slotDrawn];
    const QSize size = host.out->size();
    glViewport(0, 0, size.width(), size.height());
    glClearColor(0, 0, 0, 1);
    if (clear) {
        glClear(GL_COLOR_BUFFER_BIT);
    } else {
        for (size_t k = 1; k <= runs.size(); ++k)
            glClearBufferfv(GL_COLOR, GLint(k), std::array<GLfloat, 4> {0, 0, 0, 1}.data());
    }
    // Each run writes its own output alone.
    const AvsRenderMode mode = m_renderMode;
    for (size_t k = 0; k < runs.size(); ++k) {
        for (size_t b = 0; b <= runs.size(); ++b) {
            const GLboolean on = b == k + 1 ? GL_TRUE : GL_FALSE;
            glColorMaski(GLuint(b), on, on, on, on);
        }
        m_renderMode = runs[k].mode;
        for (size_t s = runs[k].first; s < runs[k].end; ++s) {
            drawScope(*effects[s], true, int(k) + 1);
            effects[s]->drawnBeside = true;
        }
        armBesidePass(runs[k]);
    }
    m_renderMode = mode;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_besideBound = true;
}

void AvsRenderer::renderMix(const AvsFrameState& state, QOpenGLFramebufferObject* left,
    QOpenGLFramebufferObject* right, unsigned int target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, m_size.width(), m_size.height());
    // At full weight the mix replaces the window's picture (its alpha is its weight), as it
    // does a cleared one: the window needs no clear then.
    const float crossfader = float(state.crossfader);
    const float leftVolume = float(state.leftVolume), rightVolume = float(state.rightVolume);
    const bool usualBlend = this->usualBlend();
    const bool clear = !usualBlend || (1.0f - crossfader) * leftVolume + crossfader * rightVolume < 1.0f;
    if (!m_mix) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const bool same = left && left == right;
    const std::array<QOpenGLFramebufferObject*, 2> pictures {left ? left : m_black, right ? right : m_black};
    // Both pictures are read clamped at their edges and filtered linearly, whatever the
    // effects that drew or read them left on their textures; they get theirs back after.
    std::array<std::array<GLint, 4>, 2> kept {};
    std::array<GLint, 4> clampedLinear {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    for (size_t k = 0; k < pictures.size(); ++k) {
        sampling(pictures[k]->texture(), kept[k].data(), kept[k].size(), false);
        sampling(pictures[k]->texture(), clampedLinear.data(), clampedLinear.size(), true);
    }
    // At exactly half the window's size the antialiasing filter blends most of its reads
    // from the centre's neighbours.
    const bool halves = state.fxaa && pictures[0]->size() * 2 == m_size && pictures[1]->size() * 2 == m_size;
    QOpenGLShaderProgram* variant = keptVariant(m_mixVariants[(size_t(state.fxaa) * 2 + size_t(same)) * 2 + size_t(halves)],
        u"render.fsh"_qs, [&] {
            return Constants {{u"fxaaEnabled"_qs, boolText(state.fxaa)}, {u"samePicture"_qs, boolText(same)},
                {u"halfPictures"_qs, boolText(halves)}};
        });
    QOpenGLShaderProgram& mix = variant ? *variant : *m_mix;
    m_vao->bind();
    mix.bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pictures[0]->texture());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, pictures[1]->texture());
    mix.setUniformValue("leftTexture", 0);
    mix.setUniformValue("rightTexture", 1);
    mix.setUniformValue("crossfader", crossfader);
    mix.setUniformValue("leftVolume", leftVolume);
    mix.setUniformValue("rightVolume", rightVolume);
    mix.setUniformValue("fxaaEnabled", state.fxaa);
    mix.setUniformValue("avsRenderSize", QVector2D(float(m_size.width()), float(m_size.height())));
    if (clear)
        clearBeforeReading();
    // The mix's alpha is its weight: it blends over the cleared window by it, or by the
    // render mode in force. At a weight of exactly 1 the usual blending gives the mix itself.
    if (usualBlend && weighsExactlyOne(crossfader, leftVolume, rightVolume))
        glDisable(GL_BLEND);
    else
        applyBlend(true);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    mix.release();
    m_vao->release();
    // Backwards, so that one picture on both sides gets its own parameters back.
    for (size_t k = pictures.size(); k-- > 0;)
        sampling(pictures[k]->texture(), kept[k].data(), kept[k].size(), true);
}

void AvsRenderer::render(unsigned int target, const AvsFrameState& state)
{
    if (!m_ready || m_size.isEmpty())
        return;
    if (state.enabledEffects.isEmpty() || state.presetIndex[0] > 2 || state.presetIndex[1] > 2) {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    m_fxaa = state.fxaa;
    std::array<QOpenGLFramebufferObject*, 2> pictures {};
    if (state.presetIndex[0] != state.presetIndex[1]) {
        pictures[0] = drawDeck(0, state);
        pictures[1] = drawDeck(1, state);
    } else {
        // Both decks share the slot's effects, and with them its frame code and colour cycle:
        // drawn twice, the second drawing would overwrite the first deck's picture and run
        // the effects at twice their pace. It draws once, to the audio of the deck that leads
        // the mix, and both decks with a track show that picture.
        const double weightA = (1.0 - state.crossfader) * state.leftVolume;
        const double weightB = state.crossfader * state.rightVolume;
        const int leader = state.hasTrack[1] && (!state.hasTrack[0] || weightB > weightA) ? 1 : 0;
        QOpenGLFramebufferObject* picture = drawDeck(leader, state);
        for (size_t deck = 0; deck < 2; ++deck)
            pictures[deck] = state.hasTrack[deck] ? picture : nullptr;
    }
    renderMix(state, pictures[0], pictures[1], target);
}

void AvsRenderer::movePoints(int slot, const AvsFrameState& state)
{
    const MovedPoints& points = m_movedPoints[size_t(slot)];
    if (!points.buffer)
        return;
    // The points go to the buffer as the vertex stage leaves them: no picture is drawn, so
    // the rasteriser has nothing to do for them. The frame before has been shown (the swap
    // or read-back waited for it), so nothing still reads the buffer.
    glEnable(GL_RASTERIZER_DISCARD);
    m_vao->bind();
    glActiveTexture(GL_TEXTURE0);
    constexpr GLsizeiptr kPointBytes = 4 * GLsizeiptr(sizeof(float));
    for (auto& effect : m_slots[size_t(slot)]) {
        if (!effect->movedPoints || !state.enabledEffects.contains(effect->record.index))
            continue;
        QOpenGLShaderProgram& p = *effect->pointsProgram;
        p.bind();
        setVariables(p, *effect, effect->pointLocations);
        glBindTexture(GL_TEXTURE_2D, effect->pointsTexture);
        p.setUniformValue("points", 0);
        const int count = effect->pointsRows * kPointsWidth;
        glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, points.buffer,
            GLintptr(effect->pointsRow) * kPointsWidth * kPointBytes, GLsizeiptr(count) * kPointBytes);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, count);
        glEndTransformFeedback();
        p.release();
    }
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_vao->release();
    glDisable(GL_RASTERIZER_DISCARD);
}

void AvsRenderer::releaseMovedPoints(MovedPoints& points)
{
    if (points.texture)
        glDeleteTextures(1, &points.texture);
    if (points.buffer)
        glDeleteBuffers(1, &points.buffer);
    points = {};
}

QOpenGLFramebufferObject* AvsRenderer::drawDeck(int deck, const AvsFrameState& state)
{
    QOpenGLFramebufferObject* picture = nullptr;
    m_currentDeck = deck;
    m_renderMode = {};
    m_slotDrawn = state.presetIndex[size_t(deck)];
    auto& effects = m_slots[m_slotDrawn];
    // The movements' variables are those their last frame and the beats left until the first
    // of them draws, so all their points move then: one pass, not one per movement. The
    // pictures before it are handed to the rasteriser first, so that it draws them while the
    // points move.
    bool pointsMoved = false;
    struct Open {
        size_t list;
        size_t output;
    };
    std::vector<Open> lists;
    std::vector<bool> clears;
    std::array<size_t, 8> saves {};
    size_t current = 0;
    int previous = 0x7FFFFFFF;
    auto outputOf = [&](size_t k) { return k < effects.size() ? effects[k]->shown : nullptr; };
    // No picture reads as the black one, which is opaque.
    auto opaqueOf = [&](size_t k) { return !outputOf(k) || effects[k]->opaque; };
    for (size_t i = 0; i < effects.size(); ++i) {
        Effect& e = *effects[i];
        const int x = e.record.index;
        // Only a blend reads a recolouring left to it; anything else finds it drawn.
        if (x != avs_index::kBufferSave && x != avs_index::kEnd)
            drawPendingRecolour();
        // Only the list end right after it reads a moved picture left undrawn.
        if (x != avs_index::kEnd)
            drawPendingMovement();
        if (x != avs_index::kRender && (!state.hasTrack[size_t(deck)]
                || (x != avs_index::kEnd && !state.enabledEffects.contains(x) && x != avs_index::kEffectList)))
            continue;
        if (x == avs_index::kBufferSave) {
            const auto w = size_t(e.which);
            e.saved = saves[w] != 0 ? outputOf(saves[w]) : nullptr;
            e.savedOpaque = saves[w] == 0 || opaqueOf(saves[w]);
            saves[w] = i;
        }
        if (x == avs_index::kEffectList) {
            lists.push_back({i, current});
            clears.push_back(e.record.clear);
            continue;
        }
        QOpenGLFramebufferObject* input = nullptr;
        if (i > 0) {
            if (x == avs_index::kEnd) {
                if (!clears.empty())
                    clears.pop_back();
                if (lists.empty()) {
                    drawPendingRecolour();
                    drawPendingMovement();
                    continue;
                }
                const Open open = lists.back();
                lists.pop_back();
                e.saved = outputOf(open.output);
                e.savedOpaque = opaqueOf(open.output);
                const AvsRecord& list = effects[open.list]->record;
                e.blend = avsListBlendCode(list.blendMode);
                e.blendValue = list.blendValue / 255.0f;
            }
            input = outputOf(current);
        }
        // A deck without a track shows nothing, not the last picture of its effects.
        if (!state.hasTrack[size_t(deck)])
            input = nullptr;
        e.inputOpaque = !input || opaqueOf(current);
        e.shown = e.out.get();
        e.opaque = false;
        const bool clear = clears.empty() ? true : bool(clears.back());
        // Whether the next effect is a blend that draws this frame, reading this one's picture.
        const auto blendsNext = [&] {
            const int n = i + 1 < effects.size() ? effects[i + 1]->record.index : avs_index::kRender;
            return n == avs_index::kEnd || (n == avs_index::kBufferSave && state.enabledEffects.contains(n));
        };
        switch (x) {
        case avs_index::kSuperScope: {
            const bool continuing = i > 0 && previous == avs_index::kSuperScope;
            if (!continuing && e.out) {
                // A run drawn beside an earlier one has its picture.
                if (!e.drawnBeside) {
                    const std::vector<BesideRun> beside = besideRuns(i, state, lists.size());
                    if (beside.empty() || !bindBeside(e, beside)) {
                        e.out->bind();
                        glViewport(0, 0, e.out->width(), e.out->height());
                        if (clear) {
                            glClearColor(0, 0, 0, 1);
                            glClear(GL_COLOR_BUFFER_BIT);
                        }
                    } else {
                        drawBeside(e, clear, beside);
                    }
                }
                current = i;
            }
            previous = avs_index::kSuperScope;
            renderScope(e, clear);
            // A Set Render Mode between two scopes draws nothing: they share one picture.
            size_t next = i + 1;
            while (next < effects.size() && effects[next]->record.index == avs_index::kSetRenderMode)
                ++next;
            const bool nextIsScope = next < effects.size() && effects[next]->record.index == avs_index::kSuperScope;
            if (!nextIsScope && std::exchange(m_besideBound, false))
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            if (!nextIsScope && outputOf(current))
                outputOf(current)->release();
            continue;
        }
        case avs_index::kRender:
            picture = input;
            break;
        case avs_index::kEnd:
            // A list's end draws with its own blending and switches a render mode off.
            m_renderMode = {};
            renderBlend(e, clear, input);
            break;
        case avs_index::kBufferSave:
            renderBlend(e, clear, input);
            break;
        case avs_index::kSetRenderMode:
            // Draws nothing: its blending governs the drawing effects after it.
            m_renderMode = e.renderMode;
            continue;
        case avs_index::kInvert: {
            QOpenGLShaderProgram* p = keptVariant(e.variant, u"invert.fsh"_qs, [&] { return recolourConstants(e); });
            recolour(p ? *p : *m_invert, e, clear, input, blendsNext());
            break;
        }
        case avs_index::kFadeout:
            // Nothing drawn yet faded towards black stays the black picture.
            if ((!input || input == m_black) && e.fadeColour.isNull() && usualBlend()) {
                e.shown = m_black;
                e.opaque = true;
                break;
            }
            recolour(*m_fadeout, e, clear, input, blendsNext());
            break;
        case avs_index::kBlur:
            renderBlur(e, clear, input);
            break;
        case avs_index::kColorMap: {
            // Without an enabled map there is nothing to map through: the picture passes on.
            if (e.colorMap.tables.empty())
                continue;
            QOpenGLShaderProgram* p = keptVariant(e.variant, u"colorMap.fsh"_qs, [&] { return recolourConstants(e); });
            recolour(p ? *p : *m_colorMap, e, clear, input, blendsNext());
            break;
        }
        case avs_index::kMovement:
        case avs_index::kDynamicMovement:
            if (e.interpolated && !pointsMoved) {
                glFlush();
                movePoints(int(state.presetIndex[size_t(deck)]), state);
                pointsMoved = true;
            }
            renderMovement(e, clear, input,
                !lists.empty() && i + 1 < effects.size() && effects[i + 1]->record.index == avs_index::kEnd,
                i + 1 < effects.size() && effects[i + 1]->record.index == avs_index::kEffectList);
            break;
        default:
            // Not drawn by this renderer yet: the picture passes on unchanged.
            continue;
        }
        current = i;
        previous = x;
    }
    drawPendingRecolour();
    drawPendingMovement();
    m_besidePass = {};
    drawIfDeferred(picture);
    // Moved pictures no list end read are drawn all the same; one a list end read need not be.
    for (const KeptMovement& kept : std::exchange(m_keptMovements, {}))
        if (!kept.consumed)
            drawMovement(kept.movement);
    // Blends no effect read are drawn all the same, as they always were; those a recolouring
    // read need not be.
    while (!m_deferred.empty()) {
        const auto unread = std::find_if(m_deferred.begin(), m_deferred.end(), [](const DeferredBlend& d) { return !d.consumed; });
        if (unread == m_deferred.end())
            break;
        drawIfDeferred(unread->effect->out.get());
    }
    m_deferred.clear();
    return picture;
}

} // namespace dj::visuals
