#pragma once
// Small terrains built in code: planes z = height + slopeX * x + slopeY * y over a
// square around the origin, as grids of triangles wound so that their normals point up.

#include <initializer_list>
#include <utility>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/KdTree>
#include <osg/ref_ptr>

namespace scenetest {

struct Plane {
  double height = 0.0;
  double slopeX = 0.0;
  double slopeY = 0.0;
  double halfSize = 50.0;
  int cells = 8;  // per side; enough triangles for the k-d tree builder to split
  bool facingDown = false;  // wind the triangles the other way round
};

inline osg::ref_ptr<osg::Geometry> makePlaneGeometry(const Plane& plane) {
  osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
  const double step = 2.0 * plane.halfSize / plane.cells;
  auto vertex = [&](int i, int j) {
    const double x = -plane.halfSize + i * step;
    const double y = -plane.halfSize + j * step;
    return osg::Vec3(x, y, plane.height + plane.slopeX * x + plane.slopeY * y);
  };
  for (int i = 0; i < plane.cells; ++i) {
    for (int j = 0; j < plane.cells; ++j) {
      const osg::Vec3 a = vertex(i, j), c = vertex(i + 1, j + 1);
      osg::Vec3 b = vertex(i + 1, j), d = vertex(i, j + 1);
      if (plane.facingDown) std::swap(b, d);
      vertices->push_back(a);
      vertices->push_back(b);
      vertices->push_back(c);
      vertices->push_back(a);
      vertices->push_back(c);
      vertices->push_back(d);
    }
  }
  osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
  geometry->setVertexArray(vertices.get());
  geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices->size())));
  return geometry;
}

// The loader builds k-d trees for every model it reads; fixtures do the same unless
// asked not to.
inline void buildKdTrees(osg::Node& node) {
  osg::ref_ptr<osg::KdTreeBuilder> builder = new osg::KdTreeBuilder;
  node.accept(*builder);
}

inline osg::ref_ptr<osg::Geode> makeTerrain(std::initializer_list<Plane> planes, bool withKdTrees = true) {
  osg::ref_ptr<osg::Geode> geode = new osg::Geode;
  for (const Plane& plane : planes) geode->addDrawable(makePlaneGeometry(plane).get());
  if (withKdTrees) buildKdTrees(*geode);
  return geode;
}

}  // namespace scenetest
