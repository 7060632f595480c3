/*
 * Prints one flushed warning line when administrator login is off, and does nothing when it is on.
 */
#include "api/serverFileManagement/StartupWarning.h"

#include <iostream>

#include "core/Config.h"

namespace serverFileManagement {

void warnWhenOpenWithoutLogin() {
    if (core::GetConfig()->general.isAdminLogin) return;
    std::cout << "警告: 管理员登录未开启，本机的任何程序无需密码即可使用文件管理(/api/sfm/)读写、删除服务器上的文件"
              << std::endl;
}

}  // namespace serverFileManagement
