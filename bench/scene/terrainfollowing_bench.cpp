// Cost of one frame's terrain following on a small and on a large terrain, against
// one full intersection traversal of the large terrain with the old IntersectVisitor
// (which tests every triangle of a drawable whose bounds the segment touches).
// Prints the ratio at the end.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osg/LineSegment>
#include <osg/PositionAttitudeTransform>
#include <osgUtil/IntersectVisitor>

#include "scene/sceneobjects.h"
#include "scene/terrainfollowing.h"
#include "state/emulatorstate.h"

namespace {

constexpr double terrainSize = 10000.0;

// A rolling height field of cells * cells squares (two triangles each) in one
// geometry, with k-d trees built as the model loader builds them.
osg::ref_ptr<osg::Geode> makeHeightField(int cells) {
  // Spacing between grid lines: 10000 / 32 = 312.5 units on the small terrain and about 9.77 units
  // on the large one.
  const double step = terrainSize / cells;
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  vertices->reserve(static_cast<size_t>(cells + 1) * (cells + 1));
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const double x = -terrainSize / 2 + i * step, y = -terrainSize / 2 + j * step;
      // The height is the rolling sine-cosine term (within ±40) plus a 0.01 * x tilt (within ±50),
      // so every vertex lies between about -90 and 90.
      vertices->push_back(osg::Vec3(x, y, 40.0 * std::sin(x / 300.0) * std::cos(y / 450.0) + 0.01 * x));
    }
  }
  osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
  triangles->reserve(static_cast<size_t>(cells) * cells * 6);
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Vertices are stored row by row with cells + 1 per row, so a is a cell's lower-left corner,
      // b is lower-right, c is upper-right and d is upper-left. With cells = 32, the first cell
      // gives a=0, b=1, c=34, d=33, which are split into triangles a-b-c and a-c-d.
      const unsigned a = j * (cells + 1) + i, b = a + 1, c = a + cells + 2, d = a + cells + 1;
      for (unsigned index : {a, b, c, a, c, d}) triangles->push_back(index);
    }
  }
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices.get());
  geometry->addPrimitiveSet(triangles.get());
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  geode->addDrawable(geometry.get());
  osg::ref_ptr<osg::KdTreeBuilder> builder = new osg::KdTreeBuilder;
  // The builder visits the geode and attaches a k-d tree to its geometry, which is the structure
  // line intersections can use instead of testing each triangle.
  geode->accept(*builder);
  return geode;
}

osg::Geode& smallTerrain() {
  // Function-local statics build each terrain once, on first use, and share it across benchmarks.
  // The large one is only built if a benchmark that needs it runs.
  static osg::ref_ptr<osg::Geode> terrain = makeHeightField(32);  // 2048 triangles
  return *terrain;
}

osg::Geode& largeTerrain() {
  static osg::ref_ptr<osg::Geode> terrain = makeHeightField(1024);  // 2097152 triangles
  return *terrain;
}

// Positions spread over the terrain, so no run keeps hitting one leaf.
std::vector<osg::Vec2d> positions() {
  std::vector<osg::Vec2d> result;
  for (int k = 0; k < 97; ++k)
    result.emplace_back(std::fmod(k * 1237.7, terrainSize) - terrainSize / 2, std::fmod(k * 3119.3, terrainSize) - terrainSize / 2);
  return result;
}

void runFollowTerrain(benchmark::State& state, osg::Geode& terrain) {
  osg::ref_ptr<osg::PositionAttitudeTransform> vehicle = new osg::PositionAttitudeTransform;
  // followTerrain takes no arguments, so the vehicle, the terrain and the pose in EmulatorState
  // are all set through these globals before the loop.
  vehicleTransform = vehicle.get();
  terrainModel = &terrain;
  EmulatorState.yaw = 0.3;
  const std::vector<osg::Vec2d> spots = positions();
  size_t next = 0;
  for (auto _ : state) {
    EmulatorState.posX = spots[next].x();
    EmulatorState.posY = spots[next].y();
    // Wraps back to the first of the 97 spots.
    next = (next + 1) % spots.size();
    followTerrain();
    // Keeps the attitude observable so the call's result is not optimised away.
    benchmark::DoNotOptimize(vehicle->getAttitude());
  }
  // The vehicle is released when this function returns, so the global is cleared rather than left
  // pointing at it.
  vehicleTransform = nullptr;
  terrainModel = nullptr;
}

void BM_FollowTerrainSmall(benchmark::State& state) {
  state.counters["triangles"] = 2.0 * 32 * 32;
  runFollowTerrain(state, smallTerrain());
}

void BM_FollowTerrainLarge(benchmark::State& state) {
  state.counters["triangles"] = 2.0 * 1024 * 1024;
  runFollowTerrain(state, largeTerrain());
}

void BM_FullTraversalLarge(benchmark::State& state) {
  osg::Geode& terrain = largeTerrain();
  const std::vector<osg::Vec2d> spots = positions();
  size_t next = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const osg::Vec2d spot = spots[next];
    next = (next + 1) % spots.size();
    osg::ref_ptr<osg::LineSegment> segment =
        new osg::LineSegment(osg::Vec3d(spot.x(), spot.y(), 9999.0), osg::Vec3d(spot.x(), spot.y(), -9999.0));
    osgUtil::IntersectVisitor visitor;
    visitor.addLineSegment(segment.get());
    terrain.accept(visitor);
    hits += visitor.getHitList(segment.get()).size();
  }
  if (hits == 0) state.SkipWithError("the segment never hit the terrain");
  state.counters["triangles"] = 2.0 * 1024 * 1024;
}

BENCHMARK(BM_FollowTerrainSmall)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FollowTerrainLarge)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Each traversal tests triangles without the k-d tree, so the run is capped at a fixed 40
// iterations instead of a minimum time.
BENCHMARK(BM_FullTraversalLarge)->Unit(benchmark::kMicrosecond)->Iterations(40);

// Keeps the mean real time of every run so the ratio can be printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) microseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> microseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto follow = reporter.microseconds.find("BM_FollowTerrainLarge");
  const auto full = reporter.microseconds.find("BM_FullTraversalLarge");
  // The ratio is printed only when both benchmarks ran, for example not under a filter that
  // excludes one. A full traversal of 2000 us against a follow of 4 us prints "1/500".
  if (follow != reporter.microseconds.end() && full != reporter.microseconds.end() && full->second > 0)
    std::printf("followTerrain on the large terrain costs 1/%.0f of a full IntersectVisitor traversal\n",
                full->second / follow->second);
  return 0;
}
