/*
 * Builds the demo terrain and vehicle as scene graphs and writes them to disk. terrainHeight sums
 * a rolling base relief and nine Gaussian hills, fades that relief out near x = 0 to cut a valley,
 * and adds a floor that falls gently with distance north or south. makeHeightField samples the
 * same function on a square grid. It takes each vertex's normal from central differences of
 * terrainHeight, and its colour from blended height colour stops times a checkerboard shade.
 * makeTerrain puts the ground and up to four unlit towers on that surface into one group, and
 * makeVehicle stacks two boxes. writeModel writes to a temporary file beside the target and then
 * renames it into place.
 */
#include "tools/make-demo-models/demomodels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/StateSet>
#include <osgDB/WriteFile>

namespace demomodels {
namespace {

// One Gaussian bump. The centre is (x, y), the bump adds its full height there, and radius is the
// standard deviation. So one radius from the centre the bump adds exp(-0.5), about 61% of its
// height.
struct Hill {
  double x, y, height, radius;
};

// terrainHeight adds every hill into the relief before the valley factor scales that relief down
// near x = 0.
constexpr std::array<Hill, 9> hills{{
    {-900.0, 700.0, 320.0, 450.0},
    {-1300.0, -600.0, 380.0, 500.0},
    {-600.0, -1300.0, 250.0, 380.0},
    {900.0, 900.0, 350.0, 500.0},
    {1400.0, -300.0, 420.0, 550.0},
    {700.0, -1200.0, 280.0, 400.0},
    {-1600.0, 1500.0, 300.0, 500.0},
    {1600.0, 1600.0, 260.0, 450.0},
    {-350.0, 2000.0, 200.0, 300.0},
}};

// A height and the colour the ground has exactly at that height.
struct ColourStop {
  double height;
  osg::Vec4 colour;
};

// The stops must stay in strictly ascending height. groundColour takes the first stop at or above
// a height and blends from the stop before it, and the division there relies on each gap being
// non-zero.
const std::array<ColourStop, 5> groundColours{{
    {0.0, {0.22f, 0.50f, 0.18f, 1.0f}},    // valley meadow
    {25.0, {0.35f, 0.55f, 0.20f, 1.0f}},   // grass
    {90.0, {0.55f, 0.43f, 0.26f, 1.0f}},   // earth
    {200.0, {0.58f, 0.58f, 0.58f, 1.0f}},  // rock
    {320.0, {0.96f, 0.96f, 0.98f, 1.0f}},  // snow
}};

// Example: height 57.5 lies between the 25 and 90 stops, so t = (57.5 - 25) / 65 = 0.5, giving the
// midpoint of grass and earth. Heights at or below 0 get the first colour, and the floor does drop
// below 0 away from the origin. Heights above 320 get the last colour.
osg::Vec4 groundColour(double height) {
  if (height <= groundColours.front().height) return groundColours.front().colour;
  for (std::size_t i = 1; i < groundColours.size(); ++i) {
    if (height <= groundColours[i].height) {
      const ColourStop& low = groundColours[i - 1];
      const ColourStop& high = groundColours[i];
      const float t = static_cast<float>((height - low.height) / (high.height - low.height));
      return low.colour * (1.0f - t) + high.colour * t;
    }
  }
  return groundColours.back().colour;
}

// Fields of slightly different shade, so that motion over even ground shows.
float fieldShade(double x, double y) {
  // floor rather than truncation, so every square is 64 units wide even across 0. For example, x =
  // -10 lies in field -1, not field 0.
  const auto field = [](double v) { return static_cast<long>(std::floor(v / 64.0)); };
  // The parity of the sum alternates from square to square in both directions. The test against 0
  // also works for negative sums, since an even negative sum leaves remainder 0 and an odd one
  // leaves -1.
  return ((field(x) + field(y)) % 2 == 0) ? 1.0f : 0.88f;
}

// Takes the normal from central differences of terrainHeight one unit either side, so it follows
// the sampled surface and ignores the grid spacing. Each call costs four more height evaluations.
// Example: slopes dz/dx = 0.5 and dz/dy = 0 give (-0.5, 0, 1), which normalises to about (-0.447,
// 0, 0.894).
osg::Vec3 surfaceNormal(double x, double y) {
  const double step = 1.0;
  const double dx = (terrainHeight(x + step, y) - terrainHeight(x - step, y)) / (2.0 * step);
  const double dy = (terrainHeight(x, y + step) - terrainHeight(x, y - step)) / (2.0 * step);
  osg::Vec3 normal(static_cast<float>(-dx), static_cast<float>(-dy), 1.0f);
  normal.normalize();
  return normal;
}

// Lit by the scene's light through the vertex colours.
void useVertexColoursUnderLight(osg::Node& node) {
  osg::Material* material = new osg::Material;
  // Ambient and diffuse reflectance follow the current vertex colour, so the light shades the
  // per-vertex colours instead of a fixed material colour.
  material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
  node.getOrCreateStateSet()->setAttributeAndModes(material);
}

// Lays out (cells + 1)^2 vertices row by row, starting at the south-west corner. With the header's
// defaults of 256 cells over 4096 units, each cell is 16 units and the grid spans -2048 to 2048 in
// x and y.
osg::ref_ptr<osg::Geometry> makeHeightField(const TerrainShape& shape) {
  // Clamped to at least one cell, so cellSize never divides by zero and a zero or negative count
  // still yields two triangles.
  const int cells = std::max(1, shape.cellsPerSide);
  const int side = cells + 1;
  const double cellSize = shape.size / cells;
  const double origin = -shape.size / 2.0;

  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  vertices->reserve(static_cast<std::size_t>(side) * side);
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const double x = origin + column * cellSize;
      const double y = origin + row * cellSize;
      // The vertex heights come from terrainHeight itself, so anything placed with terrainHeight
      // sits on the drawn surface at the vertices. Between vertices the flat triangles can differ
      // slightly from the function.
      const double z = terrainHeight(x, y);
      vertices->push_back(osg::Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
      normals->push_back(surfaceNormal(x, y));
      // fieldShade darkens the height colour by 12% on alternate 64-unit squares.
      colours->push_back(groundColour(z) * fieldShade(x, y));
    }
  }

  // Uses 32-bit indices because the default grid has 257 * 257 = 66049 vertices, more than an
  // unsigned short can address.
  osg::ref_ptr<osg::DrawElementsUInt> triangles = new osg::DrawElementsUInt(GL_TRIANGLES);
  triangles->reserve(static_cast<std::size_t>(cells) * cells * 6);
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      // The index is row * side + column, matching the push order above. Example with cells = 2
      // (side 3): the cell at row 1, column 0 has corners 3 (south-west), 4, 6 and 7 (north-east).
      const unsigned southWest = static_cast<unsigned>(row * side + column);
      const unsigned southEast = southWest + 1;
      const unsigned northWest = southWest + static_cast<unsigned>(side);
      const unsigned northEast = northWest + 1;
      // Counter-clockwise seen from above, so the front faces point up.
      triangles->push_back(southWest);
      triangles->push_back(southEast);
      triangles->push_back(northEast);
      triangles->push_back(southWest);
      triangles->push_back(northEast);
      triangles->push_back(northWest);
    }
  }

  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setUseVertexBufferObjects(true);
  geometry->setVertexArray(vertices.get());
  // The normal and colour arrays are filled in the same loop as the vertices, so they match it one
  // to one.
  geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
  geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
  geometry->addPrimitiveSet(triangles.get());
  return geometry;
}

// An upright box standing on z = 0: four walls and a roof, one colour, normals out.
osg::ref_ptr<osg::Geometry> makeBox(const osg::Vec3& halfExtent, float height, const osg::Vec4& colour) {
  // Only the x and y of halfExtent are used; height sets the top.
  const float x = halfExtent.x(), y = halfExtent.y();
  // Corners 0 to 3 lie on the floor and 4 to 7 on the roof in the same order, so corner i + 4 is
  // directly above corner i.
  const std::array<osg::Vec3, 8> corner{{
      {-x, -y, 0.0f}, {x, -y, 0.0f}, {x, y, 0.0f}, {-x, y, 0.0f},
      {-x, -y, height}, {x, -y, height}, {x, y, height}, {-x, y, height},
  }};
  struct Face {
    std::array<int, 4> corners;
    osg::Vec3 normal;
  };
  // The box has no floor face. Each face lists its corners counter-clockwise seen from outside.
  // For example, the south wall 0, 1, 5, 4 runs bottom-left, bottom-right, top-right, top-left
  // when viewed from -Y.
  const std::array<Face, 5> faces{{
      {{0, 1, 5, 4}, {0.0f, -1.0f, 0.0f}},
      {{1, 2, 6, 5}, {1.0f, 0.0f, 0.0f}},
      {{2, 3, 7, 6}, {0.0f, 1.0f, 0.0f}},
      {{3, 0, 4, 7}, {-1.0f, 0.0f, 0.0f}},
      {{4, 5, 6, 7}, {0.0f, 0.0f, 1.0f}},
  }};
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
  osg::ref_ptr<osg::DrawElementsUShort> triangles = new osg::DrawElementsUShort(GL_TRIANGLES);
  // Each face gets four vertices of its own, so every corner carries that face's flat normal. Five
  // faces give 20 vertices and 30 indices, well within unsigned short.
  for (const Face& face : faces) {
    const auto first = static_cast<unsigned short>(vertices->size());
    for (int index : face.corners) {
      vertices->push_back(corner[static_cast<std::size_t>(index)]);
      normals->push_back(face.normal);
    }
    // The quad is split into triangles (0, 1, 2) and (0, 2, 3), which keep the face's winding.
    for (unsigned short offset : {0, 1, 2, 0, 2, 3}) triangles->push_back(static_cast<unsigned short>(first + offset));
  }
  osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
  colours->push_back(colour);

  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices.get());
  geometry->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
  // One colour is bound to the whole box.
  geometry->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
  geometry->addPrimitiveSet(triangles.get());
  return geometry;
}

osg::ref_ptr<osg::Node> makeLandmark(double x, double y, const osg::Vec4& colour) {
  osg::ref_ptr<osg::Geode> tower = new osg::Geode;
  // Half extents of 15 make a tower 30 by 30 units and 260 tall.
  tower->addDrawable(makeBox(osg::Vec3(15.0f, 15.0f, 0.0f), 260.0f, colour).get());
  // Unlit, so the colour reads the same from every side and in every picture.
  tower->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);

  osg::ref_ptr<osg::MatrixTransform> placement = new osg::MatrixTransform;
  // Sunk a little, so the foot never floats above a slope.
  placement->setMatrix(osg::Matrix::translate(x, y, terrainHeight(x, y) - 10.0));
  placement->addChild(tower.get());
  return placement;
}

}  // namespace

// Example at the origin: the relief is 40 plus the hills' tails, but slopes = 1 - exp(0) = 0 and
// floor = 0, so the height is exactly 0. At x = 220 (one valley width), slopes = 1 - exp(-0.5),
// about 0.39, so 39% of the relief shows.
double terrainHeight(double x, double y) {
  // The base relief is 40 plus two sine patterns of amplitude 25 and 15, so before the hills it
  // stays between 0 and 80.
  double relief = 40.0 + 25.0 * std::sin(x / 170.0) * std::cos(y / 230.0) + 15.0 * std::sin((x + y) / 90.0);
  for (const Hill& hill : hills) {
    const double dx = x - hill.x, dy = y - hill.y;
    relief += hill.height * std::exp(-(dx * dx + dy * dy) / (2.0 * hill.radius * hill.radius));
  }
  // The valley: the relief fades out towards the line x = 0, leaving a gently
  // rolling floor that is at height 0 at the origin.
  const double valleyWidth = 220.0;
  // slopes runs from 0 on the line x = 0 towards 1 far from it.
  const double slopes = 1.0 - std::exp(-(x * x) / (2.0 * valleyWidth * valleyWidth));
  // The floor falls away gently to north and south, so a camera a few units above
  // the origin sees far along the valley.
  const double floor = -0.025 * std::abs(y) + 1.5 * std::sin(y / 90.0) * std::sin(x / 70.0);
  // Only the relief is scaled by slopes. The floor term applies everywhere, so the whole surface
  // also tilts down with |y|.
  return floor + slopes * relief;
}

// The group holds the ground first and then, when shape.landmarks is set, the four towers in the
// order north, east, south, west.
osg::ref_ptr<osg::Node> makeTerrain(const TerrainShape& shape) {
  osg::ref_ptr<osg::Group> terrain = new osg::Group;
  terrain->setName("terrain");

  osg::ref_ptr<osg::Geode> ground = new osg::Geode;
  ground->setName("ground");
  ground->addDrawable(makeHeightField(shape).get());
  useVertexColoursUnderLight(*ground);
  terrain->addChild(ground.get());

  if (shape.landmarks) {
    // Towers stand at 0.37 of the edge length from the origin. With the default 4096 that is about
    // 1515 units, inside the 2048 half-width.
    const double distance = shape.size * 0.37;
    terrain->addChild(makeLandmark(0.0, distance, {1.0f, 0.0f, 0.0f, 1.0f}).get());   // north: red
    terrain->addChild(makeLandmark(distance, 0.0, {0.0f, 0.2f, 1.0f, 1.0f}).get());   // east: blue
    terrain->addChild(makeLandmark(0.0, -distance, {1.0f, 0.9f, 0.0f, 1.0f}).get());  // south: yellow
    terrain->addChild(makeLandmark(-distance, 0.0, {1.0f, 0.0f, 1.0f, 1.0f}).get());  // west: magenta
  }
  return terrain;
}

// The body is 2 by 4.4 by 1 units. The cabin is 1.7 by 2 by 0.7 units, set on the body's top at z
// = 1 and shifted 0.3 towards -Y.
osg::ref_ptr<osg::Node> makeVehicle() {
  // About the size of a car, nose towards +Y.
  osg::ref_ptr<osg::Geode> body = new osg::Geode;
  body->addDrawable(makeBox(osg::Vec3(1.0f, 2.2f, 0.0f), 1.0f, {0.9f, 0.45f, 0.1f, 1.0f}).get());
  osg::ref_ptr<osg::Geode> cabin = new osg::Geode;
  cabin->addDrawable(makeBox(osg::Vec3(0.85f, 1.0f, 0.0f), 0.7f, {0.2f, 0.25f, 0.3f, 1.0f}).get());
  osg::ref_ptr<osg::MatrixTransform> cabinPlacement = new osg::MatrixTransform;
  cabinPlacement->setMatrix(osg::Matrix::translate(0.0, -0.3, 1.0));
  cabinPlacement->addChild(cabin.get());

  osg::ref_ptr<osg::Group> vehicle = new osg::Group;
  vehicle->setName("vehicle");
  vehicle->addChild(body.get());
  vehicle->addChild(cabinPlacement.get());
  // The material is set on the group, so both geodes below inherit it.
  useVertexColoursUnderLight(*vehicle);
  return vehicle;
}

// The temporary name is the target's stem with a leading dot, ".tmp" and the process id, and it
// keeps the extension so osgDB picks the same writer. For example, terrain.osgb becomes
// .terrain.tmp1234.osgb in the same directory, so the rename does not cross filesystems.
bool writeModel(const osg::Node& node, const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  fs::path temporary = target;
  temporary.replace_filename("." + target.stem().string() + ".tmp" + std::to_string(::getpid()) +
                             target.extension().string());
  // The error_code overloads below report failures through error instead of throwing.
  std::error_code error;
  if (!osgDB::writeNodeFile(node, temporary.string())) {
    fs::remove(temporary, error);  // the writer may have left part of the file
    return false;
  }
  fs::rename(temporary, target, error);
  // If the rename fails, the temporary file is still there, so it is removed.
  if (error) fs::remove(temporary, error);
  return fs::exists(target);
}

}  // namespace demomodels
