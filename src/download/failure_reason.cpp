/*
 * Maps each engine job error to the short reason a downloads row shows after 下载失败：. Only the
 * server and proxy refusals use the HTTP status, and only when it is positive.
 */
#include "download/failure_reason.h"

#include <string>

namespace djfetch {

Text FailureReason(JobError error, int32_t httpStatus) {
    switch (error) {
        case JobError::kCancelled:
            return "已取消";
        case JobError::kBadTarget:
            return "文件名无效";
        case JobError::kBadUrl:
            return "下载地址无效";
        case JobError::kFileError:
            return "无法写入下载文件夹";
        case JobError::kDiskFull:
            return "磁盘已满";
        case JobError::kHttpStatus:
            // Example: 404 gives 服务器拒绝 404; a status of 0 or less leaves the number out.
            return httpStatus > 0 ? "服务器拒绝 " + std::to_string(httpStatus) : "服务器拒绝";
        case JobError::kBadResponse:
            return "服务器应答有误";
        case JobError::kRetriesSpent:
            return "重试次数用尽";
        case JobError::kTransferError:
            return "传输出错";
        case JobError::kTargetExists:
            return "文件已存在";
        case JobError::kConnectFailed:
            return "无法连接";
        case JobError::kSourceChanged:
            return "服务器上的文件已更改";
        case JobError::kReplaced:
            return "同名文件的新下载已取代它";
        case JobError::kCertUntrusted:
            return "证书不受信任";
        case JobError::kCertExpired:
            return "证书已过期";
        case JobError::kCertWrongHost:
            return "证书与网址不符";
        case JobError::kProxyUnreachable:
            return "无法连接代理服务器";
        case JobError::kProxyLogin:
            return "代理服务器要求登录";
        case JobError::kCompressed:
            return "服务器发来压缩数据";
        case JobError::kNoBody:
            return "服务器应答没有内容";
        case JobError::kProxyRefused:
            // The proxy refusal takes its status the same way as the server refusal above.
            return httpStatus > 0 ? "代理服务器拒绝 " + std::to_string(httpStatus)
                                  : "代理服务器拒绝";
        // kNone, and any value the switch does not list, ends at 未知错误.
        case JobError::kNone:
            break;
    }
    return "未知错误";
}

}  // namespace djfetch
