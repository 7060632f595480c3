/*
 * Constants that are either returned whole through utils::Error::plain or joined by withDetail to
 * the path or cause concerned.
 */
#pragma once
// Fixed failure texts of the file manager (answered with status code 100).
namespace serverFileManagement {

inline constexpr const char* Err_ServerFileManagement_NoRootPaths = "未设置根路径";
// Also the answer when an upload path holds a NUL, and when a delete finds another file under a
// path it had checked.
inline constexpr const char* Err_ServerFileManagement_InvalidPath = "路径无效或超出允许范围";
inline constexpr const char* Err_ServerFileManagement_NotAbsolutePath = "路径必须是绝对路径";

inline constexpr const char* Err_InvalidPermissionsFormat = "无效权限格式";
inline constexpr const char* Err_SetPermissionsFailed = "设置权限失败";
inline constexpr const char* Err_SaveFile_TargetIsDirectory = "目标路径是目录，无法写入文件";

inline constexpr const char* Err_CopySamePath = "无法复制到相同路径";
inline constexpr const char* Err_MoveSamePath = "无法移动到相同路径";
// The copy is already complete at this point, so the target exists and some or all of the source
// may remain.
inline constexpr const char* Err_MoveDeleteFailed = "移动成功但删除原文件失败";
inline constexpr const char* Err_InvalidZipFile = "无效的压缩文件";
inline constexpr const char* Err_InvalidZipEntryPath = "无效的ZIP条目路径";

// Refusals of this server beyond the lexical checks.
inline constexpr const char* Err_RootPathProtected = "不能对根路径执行此操作";
// Covers a destination inside the source by its path text or by the identity of one of its parent
// folders.
inline constexpr const char* Err_CopyIntoItself = "不能将文件夹复制或移动到其自身内部";
inline constexpr const char* Err_NotRegularOrFolder = "只能处理普通文件和文件夹";
inline constexpr const char* Err_NotRegularFile = "不是普通文件";
inline constexpr const char* Err_FileTooLarge = "文件过大，无法打开";
inline constexpr const char* Err_TargetExists = "目标已存在";
inline constexpr const char* Err_DownloadIsDirectory = "目标路径是目录，无法下载";
inline constexpr const char* Err_UnpackExceedsFreeSpace = "解压内容超出磁盘可用空间";
inline constexpr const char* Err_ZipEntryIsArchive = "ZIP条目指向压缩文件自身";
inline constexpr const char* Err_PackedFileChanged = "文件在打包时已被替换";

}  // namespace serverFileManagement
