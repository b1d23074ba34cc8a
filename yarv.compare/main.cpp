// The program's entry: the embedded resource package and the run.

#include "yarv.compare/appmain.h"
#include "yarv.compare/appresources.h"

int main(int argc, char** argv)
{
    return runYarvCompare(argc, argv, yarv_app_res, yarv_app_res_size);
}
