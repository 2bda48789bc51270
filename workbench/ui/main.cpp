// Orvana, the point-cloud workbench.
#include "LangPack.h"
#include "OrvanaM.h"
#include "OrvanaStartup.h"

int main(int argc, char** argv) {
  SetFpuControlWord();  // before any window exists
  TOrvanaApplication app(argc, argv);
  CreateAllWindows();
  lpack->Apply();
  Orvana_main->show();
  const int result = app.exec();
  DestroyAllWindows();
  return result;
}
