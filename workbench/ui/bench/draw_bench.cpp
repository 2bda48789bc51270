// Frame time of a million-point cloud: the cloud's own drawing (vertex and
// colour arrays) against a plain glBegin/glVertex3f loop over the same points
// in the same passes, both into an 800 x 600 frame as the view window has it.
// Needs a display with OpenGL (run under Xvfb).
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
// After Qt's OpenGL headers, which bring their own gl.h.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "Platform.h"
#include "PointHolder.h"

namespace {

constexpr int32_t CloudSize = 1000000;
constexpr int Width = 800, Height = 600;

struct GlScene {
  QOffscreenSurface surface;
  QOpenGLContext context;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  TPHolder cloud{"bench"};

  bool Init() {
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface)) return false;
    fbo = std::make_unique<QOpenGLFramebufferObject>(
        Width, Height, QOpenGLFramebufferObject::CombinedDepthStencil);
    fbo->bind();
    glHint(GL_POINT_SMOOTH_HINT, GL_DONT_CARE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(Width) / Height, 0.0, 100.0);
    glViewport(0, 0, Width, Height);

    // Random points in a 100 m cube, every tenth selected, random colours.
    RandomSeed(RandomStartSeed);
    cloud.SetPointCount(CloudSize);
    int32_t k = 0;
    for (TPointRec& p : cloud.Points) {
      SetVec(p.Input, 100 * RandomUniform(), 100 * RandomUniform(), 100 * RandomUniform());
      SetVec(p.Display, p.Input[0], -p.Input[1], p.Input[2]);
      SetVec(p.Color, RandomUniform(), RandomUniform(), RandomUniform());
      p.Visible = true;
      p.Selected = k++ % 10 == 0;
    }
    cloud.FitView();
    return true;
  }
};

GlScene* Scene() {
  static GlScene* scene = [] {
    auto* s = new GlScene;
    if (!s->Init()) {
      delete s;
      return static_cast<GlScene*>(nullptr);
    }
    return s;
  }();
  return scene;
}

// The same passes as the cloud's drawing, one glVertex3f call per point.
void ImmediateDraw(const TPHolder& cloud) {
  for (int pass = 0; pass < 2; ++pass) {
    const bool selected = pass == 1;
    glPointSize(static_cast<GLfloat>(selected ? cloud.SelPointSize : cloud.PointSize));
    glBegin(GL_POINTS);
    for (const TPointRec& p : cloud.Points) {
      if (!p.Visible || p.Selected != selected) continue;
      glColor3f(static_cast<GLfloat>(p.Color[0]), static_cast<GLfloat>(p.Color[1]),
                static_cast<GLfloat>(p.Color[2]));
      glVertex3f(static_cast<GLfloat>(p.Display[0]), static_cast<GLfloat>(p.Display[1]),
                 static_cast<GLfloat>(p.Display[2]));
    }
    glEnd();
  }
}

// Argument 1: point smoothing on, as in the view window; 0: off, which shows
// the cost of handing the points over apart from the rasterising.
void Smoothing(const benchmark::State& state) {
  if (state.range(0) != 0)
    glEnable(GL_POINT_SMOOTH);
  else
    glDisable(GL_POINT_SMOOTH);
}

void BM_DrawVertexArrays(benchmark::State& state) {
  GlScene* s = Scene();
  if (s == nullptr) return state.SkipWithError("no OpenGL context");
  Smoothing(state);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s->cloud.SetView();
    s->cloud.Draw();
    glFinish();
  }
}
BENCHMARK(BM_DrawVertexArrays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_DrawGlBeginLoop(benchmark::State& state) {
  GlScene* s = Scene();
  if (s == nullptr) return state.SkipWithError("no OpenGL context");
  Smoothing(state);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s->cloud.SetView();
    ImmediateDraw(s->cloud);
    s->cloud.DrawTarget();
    glFinish();
  }
}
BENCHMARK(BM_DrawGlBeginLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (Scene() != nullptr)
    benchmark::AddCustomContext("renderer",
                                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
