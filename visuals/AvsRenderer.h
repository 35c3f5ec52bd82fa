#pragma once

// Draws the two visual decks' presets and their mix into whatever framebuffer is bound: the
// visuals widget binds its window's, tests an FBO on an offscreen surface. Needs a current
// OpenGL 3.2 context for every call after construction.
#include "visuals/AvsAudio.h"
#include "visuals/AvsPreset.h"
#include "visuals/AvsSuperScope.h"

#include <QByteArray>
#include <QList>
#include <QOpenGLExtraFunctions>
#include <QSize>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace dj::visuals {

class AvsScriptEngine;

// What one frame needs to know of the decks and the mixer.
struct AvsFrameState {
    std::array<uint32_t, 2> presetIndex {0, 0};
    std::array<bool, 2> hasTrack {false, false};
    // Final mix: crossfader (0 deck A, 1 deck B) and the two volumes, each 0..1.
    double crossfader = 0.0;
    double leftVolume = 1.0;
    double rightVolume = 0.0;
    QList<int> enabledEffects;
    // Antialiasing of the movements and of the final mix.
    bool fxaa = false;
};

class AvsRenderer : protected QOpenGLExtraFunctions {
public:
    static constexpr int kSlots = 3;
    // Invocations of one blur work group: one cached pixel each.
    static constexpr int kBlurGroupSize = 128;
    // Moved mesh points a row of their texture holds.
    static constexpr int kPointsWidth = 256;
    // Scope runs at most drawn beside another run, each into its own output of one framebuffer.
    static constexpr int kBesideRuns = 3;

    AvsRenderer();
    ~AvsRenderer();
    AvsRenderer(const AvsRenderer&) = delete;
    AvsRenderer& operator=(const AvsRenderer&) = delete;

    // Builds the slots from preset files (missing ones stay empty). False without OpenGL 3.2.
    bool initialize(const std::array<QByteArray, kSlots>& presets);
    bool initialized() const { return m_ready; }
    // Effect buffers are physical / divisor; only the final mix draws at the full size.
    void resize(QSize physical, int divisor);
    QSize size() const { return m_size; }

    // Draws one frame into the framebuffer `target` of the full size.
    void render(unsigned int target, const AvsFrameState& state);

    // Per tick: the deck's audio block, and a beat of the deck.
    void updateData(int deck, const AvsAudioBlock& block);
    void updateBeat(int deck, const AvsAudioBlock& block);

    // The effect indexes of a slot, in draw order.
    std::vector<int> slotIndexes(int slot) const;

    struct Effect;
    // Uniforms of a shader template given as constants (name, GLSL value).
    using Constants = std::vector<std::pair<QString, QString>>;

private:
    std::unique_ptr<Effect> makeEffect(const AvsPreset& preset, const AvsRecord& record);
    void sizeEffect(Effect& effect);
    QSize effectSize() const
    {
        return {std::max(1, int(double(m_size.width()) / m_divisor)), std::max(1, int(double(m_size.height()) / m_divisor))};
    }
    // Draws a deck's slot and gives its final picture (null without a track).
    QOpenGLFramebufferObject* drawDeck(int deck, const AvsFrameState& state);
    // `opaque`: the program writes alpha 1 everywhere, so under the usual blending it replaces
    // what is there whatever that is, and the picture needs no clear first.
    void fullScreenPass(QOpenGLShaderProgram& program, QOpenGLFramebufferObject* out, bool clear,
        bool keepPrevious = false, bool opaque = false);
    // Clears the bound picture to opaque black for a full-screen pass of the bound program
    // and vertex array, whose pictures are bound.
    void clearBeforeReading();
    // Blending for a drawing effect: the Set Render Mode in force, else source alpha over what
    // is there (cleared) or in place of it.
    void applyBlend(bool clear);
    // Source alpha over what is there: no render mode, or one that blends as usual.
    bool usualBlend() const { return !m_renderMode.enabled || m_renderMode.blendMode == 0; }
    void renderScope(Effect& effect, bool clear);
    // Draws a scope onto the bound picture, its colour on fragment output `output`.
    void drawScope(Effect& effect, bool clear, int output);
    // A run of scopes (effects `first` to before `end`) drawn beside the run a host starts,
    // under the render mode in force at its own turn.
    struct BesideRun {
        size_t first = 0;
        size_t end = 0;
        AvsRenderMode mode;
    };
    // The later runs of scopes of the drawn slot that can be drawn beside the run that
    // effect `host` starts (`openLists`: the lists open there).
    std::vector<BesideRun> besideRuns(size_t host, const AvsFrameState& state, size_t openLists);
    // Binds one framebuffer holding the host's picture and the runs' (false when it is not
    // complete); draws the runs' scopes into theirs, leaving the host's output to draw to.
    bool bindBeside(Effect& host, const std::vector<BesideRun>& runs);
    // A framebuffer whose outputs are the given textures, in order; the textures it has.
    struct SharedFramebuffer {
        unsigned int id = 0;
        std::vector<unsigned int> textures;
        bool complete = false;
    };
    // Binds `shared` with `textures` on its outputs; false when that is not complete.
    bool bindShared(SharedFramebuffer& shared, const std::vector<unsigned int>& textures);
    void releaseShared(SharedFramebuffer& shared);
    // Leaves the movement after `run` for the next full-screen pass to draw beside it, when
    // it reads nothing but the run's picture and draws as a pass of its own.
    void armBesidePass(const BesideRun& run);
    // Draws the movement left beside the pass just drawn, into the bound framebuffer's
    // second output.
    void drawBesidePass();
    void drawBeside(Effect& host, bool clear, const std::vector<BesideRun>& runs);
    void renderBlend(Effect& effect, bool clear, QOpenGLFramebufferObject* input);
    // The blend's pass, reading its incoming picture through `recolour` by `fused` when given.
    void drawBlendPass(Effect& effect, bool clear, QOpenGLFramebufferObject* input, bool keepPrevious,
        bool writesOpaque, Effect* recolour, QOpenGLShaderProgram* fused);
    // Draws the blend put off whose picture this is, if there is one.
    void drawIfDeferred(QOpenGLFramebufferObject* picture);
    // A one-pass recolouring of the input (invert, fade-out, colour map) by the effect's own
    // program, or, when `blendsNext` and it is opaque, left for the blend after it to read.
    void recolour(QOpenGLShaderProgram& program, Effect& effect, bool clear, QOpenGLFramebufferObject* input,
        bool blendsNext);
    void renderRecolour(QOpenGLShaderProgram& program, Effect& effect, bool clear, QOpenGLFramebufferObject* input);
    // The recolouring's own uniforms; a colour map's gradient goes on unit `mapUnit`.
    void setRecolourUniforms(QOpenGLShaderProgram& program, Effect& effect, int mapUnit);
    // Draws the recolouring left for a blend, when one is left.
    void drawPendingRecolour();
    static Constants recolourConstants(const Effect& effect);
    // The blend pass of `effect` that reads its incoming picture through `recolour`.
    QOpenGLShaderProgram* fusedBlendProgram(Effect& effect, const Effect& recolour);
    // The recolouring pass of `recolour` that reads its picture through `blend`.
    QOpenGLShaderProgram* throughBlendProgram(Effect& recolour, const Effect& blend);
    void renderMix(const AvsFrameState& state, QOpenGLFramebufferObject* left, QOpenGLFramebufferObject* right,
        unsigned int target);
    bool buildScope(Effect& effect);
    // The scope's program with its colour on fragment output `output`.
    std::unique_ptr<QOpenGLShaderProgram> scopeProgram(const Effect& effect, int output);
    bool buildMovement(Effect& effect);
    // The radial mesh at the effect's size: built when the effect is sized, never per frame.
    void buildMesh(Effect& effect);
    // Which mesh points each pixel lies between, and its weights for them.
    void drawCover(Effect& effect);
    // Moves the points of the slot's enabled movements with variables, each into its rows.
    void movePoints(int slot, const AvsFrameState& state);
    // Compute passes where the context has them (OpenGL 4.3), else one fragment pass run twice.
    bool buildBlur(Effect& effect);
    void renderBlur(Effect& effect, bool clear, QOpenGLFramebufferObject* input);
    // `endReadsNext`: the list end right after it reads the picture, and nothing else does;
    // `listNext`: a list starts right after it, whose end keeps its picture.
    void renderMovement(Effect& effect, bool clear, QOpenGLFramebufferObject* input, bool endReadsNext,
        bool listNext);
    // Binds (or, without `bind`, unbinds) a movement's moved points for the bound `p`, their
    // row under the uniform `rowName`.
    void bindMovedPoints(QOpenGLShaderProgram& p, const Effect& effect, bool bind, const char* rowName);
    // Binds what the moved picture is drawn from for `p`, runs `draw`, and unbinds them.
    // The picture bound on the active unit sampled as the movement reads it: repeated at its
    // edges when it wraps, filtered between texels when it reads there.
    void applyMovedSampling(const Effect& effect);
    // Binds `texture` on the active unit with clamped edges again after a wrapping movement.
    void clampMovedEdges(const Effect& effect, unsigned int texture);
    template <typename Draw>
    void drawMoved(Effect& effect, QOpenGLShaderProgram& p, QOpenGLFramebufferObject* input, Draw draw);
    // Draws the moved picture left for the list end after it, when one is left.
    void drawPendingMovement();
    // Draws a moved picture left undrawn, under the blending in force at its movement's turn.
    struct PendingMovement;
    void drawMovement(const PendingMovement& pending);
    // The list end's pass that reads the movement's picture as the movement would draw it,
    // and its kept picture as `kept`, when given, would.
    QOpenGLShaderProgram* movementThroughEnd(Effect& movement, const Effect& end, const PendingMovement* kept);
    // Binds what `kept` is drawn from for `p` on units of its own (or unbinds them).
    struct KeptMovement;
    void bindKeptMovement(QOpenGLShaderProgram& p, KeptMovement& kept, bool bind);
    // Reads or sets the first `count` of a texture's minifying filter, magnifying filter and
    // two wrap modes, in that order; the texture bound to the active unit stays bound.
    void sampling(unsigned int texture, GLint* values, size_t count, bool set);
    // A texture's minifying and magnifying filters, and setting them.
    std::array<GLint, 2> filtersOf(unsigned int texture);
    void setFilters(unsigned int texture, std::array<GLint, 2> filters);
    // The movement left undrawn whose picture this is, unless a list end already read it or
    // it cannot be read beside `through`.
    KeptMovement* keptMovementOf(QOpenGLFramebufferObject* picture, const PendingMovement& through);
    void runFrameStatements(Effect& effect);
    // Hands the code's variables to the program, by locations looked up at its first use.
    void setVariables(QOpenGLShaderProgram& p, Effect& effect, std::vector<int>& locations);
    // Logs and gives null when a stage does not compile or the program does not link.
    // Binds a texture on the active unit with edge clamping and linear filtering.
    void bindClampedLinear(unsigned int texture);
    // `output`: the fragment output location of the colour "fragColor".
    std::unique_ptr<QOpenGLShaderProgram> program(const QString& vertex, const QString& fragment,
        const QString& geometry = {}, int output = 0);
    // A vertex stage alone whose output "movedPoint" transform feedback catches.
    std::unique_ptr<QOpenGLShaderProgram> pointsProgram(const QString& vertex);
    // A full-screen pass with some uniforms fixed, compiled at its first use and kept; null
    // when it does not build.
    // `define`: a name defined for the fragment's preprocessor.
    QOpenGLShaderProgram* passVariant(const QString& fragment, const Constants& constants, const QString& define = {});
    // A pass variant a caller keeps, so a frame builds no key to find it.
    struct KeptVariant {
        QOpenGLShaderProgram* program = nullptr;
        bool looked = false;
    };
    template <typename MakeConstants>
    QOpenGLShaderProgram* keptVariant(KeptVariant& kept, const QString& fragment, MakeConstants constants,
        const QString& define = {});
    QOpenGLShaderProgram& blendProgram(int code);

    bool m_ready = false;
    QSize m_size;
    int m_divisor = 2;
    std::array<std::vector<std::unique_ptr<Effect>>, kSlots> m_slots;
    std::array<AvsAudioBlock, 2> m_audio {};
    std::unique_ptr<QOpenGLShaderProgram> m_blend;
    std::unique_ptr<QOpenGLShaderProgram> m_invert;
    std::unique_ptr<QOpenGLShaderProgram> m_fadeout;
    std::unique_ptr<QOpenGLShaderProgram> m_colorMap;
    std::unique_ptr<QOpenGLShaderProgram> m_mix;
    std::unique_ptr<QOpenGLShaderProgram> m_cover;
    // Each slot's moved mesh points: a buffer transform feedback fills, read as a buffer
    // texture (one RGBA float a point).
    struct MovedPoints {
        unsigned int buffer = 0;
        unsigned int texture = 0;
    };
    std::array<MovedPoints, kSlots> m_movedPoints {};
    void releaseMovedPoints(MovedPoints& points);
    // Which mesh points each pixel of an effect's picture lies between, and its weights for them.
    std::unique_ptr<QOpenGLFramebufferObject> m_corners;
    std::unique_ptr<QOpenGLFramebufferObject> m_weights;
    bool m_coverCurrent = false;
    std::map<QString, std::unique_ptr<QOpenGLShaderProgram>> m_variants;
    std::array<KeptVariant, 14> m_blendVariants {}; // codes -1 to 12
    std::array<KeptVariant, 8> m_mixVariants {}; // FXAA, one picture, pictures at half size
    std::unique_ptr<QOpenGLVertexArrayObject> m_vao;
    unsigned int m_audioTexture[2] = {0, 0};
    int m_currentDeck = 0;
    uint32_t m_slotDrawn = 0;
    // The framebuffers several scope runs, or a pass and a movement, share; whether the
    // scopes' is bound with its later outputs masked.
    SharedFramebuffer m_besideScopes;
    SharedFramebuffer m_besidePasses;
    bool m_besideBound = false;
    // The movement left for the next full-screen pass, the picture it reads and the render
    // mode of its turn.
    struct BesidePass {
        Effect* effect = nullptr;
        QOpenGLFramebufferObject* input = nullptr;
        AvsRenderMode mode;
    };
    BesidePass m_besidePass;
    bool m_fxaa = false;
    AvsRenderMode m_renderMode; // the Set Render Mode in force while a deck draws
    // A recolouring left undrawn for the blend after it to do as it reads the picture.
    struct PendingRecolour {
        Effect* effect = nullptr;
        QOpenGLShaderProgram* program = nullptr;
        QOpenGLFramebufferObject* input = nullptr;
        bool clear = false;
    };
    PendingRecolour m_pending;
    // A moved picture left undrawn for the list end after it to draw as it reads it, with
    // what the movement's blending keeps of the cleared picture under it (0: one minus
    // source alpha, 1: the constant alpha `underAlpha`, 2: nothing).
    struct PendingMovement {
        Effect* effect = nullptr;
        QOpenGLFramebufferObject* input = nullptr;
        bool clear = false;
        AvsRenderMode mode;
        int underWeight = 0;
        float underAlpha = 0.0f;
        // Drawn later than its turn: the input's filters as they were then (0: not taken).
        std::array<GLint, 2> filters {0, 0};
    };
    PendingMovement m_movement;
    // Moved pictures left undrawn as a list starts after them, for its end to draw as it
    // reads its kept picture; drawn when anything else reads one first (`consumed`: that end
    // read it, so it is drawn only if something else reads it after).
    struct KeptMovement {
        PendingMovement movement;
        bool consumed = false;
        // The input's filters before the list end drew it, put back after unless it shares
        // its input with the movement the list end draws, which leaves its own.
        std::array<GLint, 2> restore {0, 0};
        bool sharesInput = false;
    };
    std::vector<KeptMovement> m_keptMovements;
    // Opaque blends whose pictures nothing has read yet this frame (`consumed`: a recolouring
    // read it through the blend, so it is drawn only if something else reads it).
    struct DeferredBlend {
        Effect* effect = nullptr;
        QOpenGLFramebufferObject* input = nullptr;
        bool clear = false;
        bool consumed = false;
    };
    std::vector<DeferredBlend> m_deferred;
    QOpenGLFramebufferObject* m_black = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_blackOwned;
};

// The blend code of a list's output blend mode.
int avsListBlendCode(int mode);

} // namespace dj::visuals
