/*
 * Defines shared constants that pair a numeric code with a Chinese message, grouped by thousands:
 * 2000s for resources, 3000s for performers, 4000s for tags and 9000 for an operation the server
 * disallows. Because they are inline, source files that include them share one object per constant
 * instead of holding copies.
 */
#pragma once
// The predefined coded errors of the services. Texts of the domain codes exist in Chinese only.
#include "errorMessage/ErrorData.h"

namespace errorMessage {

inline const ErrorData Err_Resources_Not_Found{2000, "资源不存在"};
inline const ErrorData Err_Resources_ID_Empty{2001, "资源ID为空"};
inline const ErrorData Err_Resources_Save_Photo_Failed{2002, "保存资源封面失败"};
inline const ErrorData Err_Resources_Delete_Photo_Failed{2003, "删除资源封面失败"};
inline const ErrorData Err_Resources_Play_DramaSeries_Not_Found{2100, "源不存在"};
inline const ErrorData Err_Resources_Play_Src_Error{2101, "路径源错误"};
inline const ErrorData Err_performer_Not_Found{3000, "演员不存在"};
inline const ErrorData Err_performer_Save_Photo_Failed{3002, "保存演员照片失败"};
inline const ErrorData Err_performer_Delete_Photo_Failed{3003, "删除演员照片失败"};
inline const ErrorData Err_Tag_Not_Found{4001, "标签不存在"};
inline const ErrorData Err_TagClaSS_Not_Found{4002, "标签分类不存在"};
inline const ErrorData Err_Current_Server_Has_Been_Set_To_Disallow_This_Peration{9000, "当前服务器已禁止此操作"};

}  // namespace errorMessage
