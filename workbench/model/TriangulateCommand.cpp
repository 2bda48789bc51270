#include "TriangulateCommand.h"

#include <string>

#include "LangPack.h"
#include "LangTexts.h"
#include "Platform.h"
#include "UnitRepository.h"
#include "msg.h"
#include "unitDelaunay.h"

std::size_t TriangulateSelected(TRepository& repo, uint64_t cloudId, const TVec3& colour,
                                TMsg& log) {
  TDelaunay delaunay;
  if (const TPHolder* cloud = repo.CloudById(cloudId)) delaunay.LoadSelected(*cloud);
  {
    TPumpPace pace;
    TMsgRefreshHold hold(log);
    delaunay.Triangulate(&log, TriangulateRemoveSuper, TriangulateEdgeFilter, TriangulateMaxEdge,
                         TriangulateSuperScale);
  }
  delaunay.BuildLines();
  // Looked up again: the cloud may have gone while messages ran.
  std::size_t appended = 0;
  if (TPHolder* cloud = repo.CloudById(cloudId)) {
    cloud->Lines->AddSegments(delaunay.lines.segments, colour);
    appended = delaunay.lines.segments.size();
  }
  // Said only when it happened: on ordinary clouds the line would be noise.
  if (delaunay.wn > 0) log.Add(LangText(TextNonFinite) + std::to_string(delaunay.wn));
  log.Add("Points not used: wt: " + std::to_string(delaunay.wt));
  log.Add("Points not used: wb: " + std::to_string(delaunay.wb));
  log.Add("Points not used: wl: " + std::to_string(delaunay.wl));
  log.Add(LangText(TextDone));
  return appended;
}
