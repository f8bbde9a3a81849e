import Typography from "@mui/material/Typography";
import { AccountPanel } from "../service/AccountPanel";
import type { User } from "../service/session";
import { AboutCard } from "./AboutCard";
import type { AboutCardProps } from "./AboutCard";

export interface ProfilePageProps extends AboutCardProps {
  user: User;
  onChange: (user: User) => void;
  onLogout: () => void;
}

/** "我的": the account panel above the about card. */
export function ProfilePage({ user, onChange, onLogout, ...about }: ProfilePageProps) {
  return (
    <div className="profile-page">
      <Typography variant="h4" component="h1" sx={{ fontWeight: 750, mb: 3 }}>
        我的
      </Typography>
      <AccountPanel user={user} onChange={onChange} onLogout={onLogout} />
      <AboutCard {...about} />
    </div>
  );
}
